#pragma once

// The real-time clock: the system's UTC wall clock with millisecond resolution, kept by the 32.768 kHz crystal in
// the backup domain. Reads and writes from threads only.

#include <stdint.h>
#include <time.h>

#include <datetime/datetime.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Backup register 0 holds this once the clock was set after a loss of the backup domain. */
#define TEKO_HAL_RTC_MARKER 0x10F1u

/** Puts the RTC on the crystal when it is not there yet (resetting the backup domain), then clocks it. */
void teko_hal_rtc_init_early(void);
void teko_hal_rtc_deinit_early(void);
/** Prescalers, access rights and, after a loss of the backup domain, the default date; logs "Init OK". */
void teko_hal_rtc_init(void);

DateTimeMs teko_hal_rtc_get_datetime(void);
/** Seconds since 1970-01-01 (UTC). */
time_t teko_hal_rtc_get_timestamp(void);
/** Milliseconds since 1970-01-01 (UTC). */
uint64_t teko_hal_rtc_get_timestamp_ms(void);
void teko_hal_rtc_set_datetime(const DateTimeMs* datetime);

#ifdef __cplusplus
}
#endif
