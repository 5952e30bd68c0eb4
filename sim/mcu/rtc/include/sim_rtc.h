#pragma once

// Real-time clock of the simulated chip and the backup domain around it. Registers are modelled by meaning: the
// write protection key, initialisation mode, prescalers, the BCD time and date words in the chip's layout, the
// sub-second counter (counting down from the synchronous prescaler, above it after a shift), the shadow-register
// synchronisation flag and the shift operation; the backup domain's clock selection and enable, its reset, and
// the 32 backup registers of the tamper block.
//
// The calendar counts only while the RTC is enabled on the low-speed crystal and out of initialisation mode. In
// virtual time it follows the simulated clock; in real time the host's wall clock plus the offset it was set to.
// With a state folder ("rtc.bin", a shared mapping) the backup domain survives restarts of the simulator: a
// virtual-time run continues from the last value the firmware saw, a real-time run from the stored offset.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_RTC_BACKUP_REGISTERS 32u

/* Time word (TR): hours tens/units 21:20/19:16, minutes 14:12/11:8, seconds 6:4/3:0. Date word (DR): year
 * tens/units 23:20/19:16, weekday 15:13 (1 Monday .. 7 Sunday), month tens/units 12/11:8, day 5:4/3:0. */

typedef enum {
    SimRtcClockNone = 0,
    SimRtcClockLse = 1,
    SimRtcClockLsi = 2,
    SimRtcClockHse = 3,
} SimRtcClock;

/* ---- backup domain (power controller's write access, clock controller's backup domain word) ---- */
/** Backup-domain write access (DBP): the clock selection, enable, reset and crystal ignore writes without it. */
void sim_rtc_domain_set_write_access(bool on);
/** Pulses the backup domain reset: RTC stopped and cleared, clock deselected, crystal off, backup registers 0. */
void sim_rtc_domain_reset(void);
/** The low-speed crystal as the backup domain keeps it (on across resets of the chip). Ready at once. */
void sim_rtc_domain_set_lse(bool on, uint8_t drive);
bool sim_rtc_domain_lse_ready(void);
uint8_t sim_rtc_domain_lse_drive(void);
/** The selection can be written once after a domain reset (later writes are ignored, as on the chip). */
void sim_rtc_domain_set_clock(SimRtcClock clock);
SimRtcClock sim_rtc_domain_get_clock(void);
void sim_rtc_domain_set_enabled(bool on);
bool sim_rtc_domain_get_enabled(void);
/** The backup domain loses its supply: as a domain reset, also without write access. */
void sim_rtc_power_loss(void);
/** Backup domain resets since power-on of this process (for tests). */
uint32_t sim_rtc_domain_reset_count(void);

/* ---- RTC ---- */
/** Write protection key register: 0xCA then 0x53 unlocks; any other value locks. */
void sim_rtc_write_key(uint8_t key);
bool sim_rtc_is_locked(void);
/** Initialisation mode (INIT); entered at once (INITF). Ignored while locked. */
void sim_rtc_set_init(bool on);
bool sim_rtc_in_init(void);
/** Prescalers and hour format: taken only in initialisation mode. */
void sim_rtc_set_prescalers(uint32_t async_prediv, uint32_t sync_prediv);
uint32_t sim_rtc_get_async_prescaler(void);
uint32_t sim_rtc_get_sync_prescaler(void);
void sim_rtc_set_hour_format_12(bool on);
bool sim_rtc_get_hour_format_12(void);
/** Time and date words: taken only in initialisation mode. The sub-seconds restart on leaving it. */
void sim_rtc_write_time(uint32_t tr);
void sim_rtc_write_date(uint32_t dr);
/** Reading the sub-second counter latches time and date until the date is read (shadow registers). */
uint32_t sim_rtc_read_subseconds(void);
uint32_t sim_rtc_read_time(void);
uint32_t sim_rtc_read_date(void);
/** Shadow registers synchronised (RSF): set two RTC clock periods after it was cleared or the calendar changed. */
bool sim_rtc_get_sync_flag(void);
void sim_rtc_clear_sync_flag(void);
/** Tests: keep the flag clear however long the firmware waits. */
void sim_rtc_hold_sync_flag(bool hold);
/** Shift (SHIFTR): add one second and/or delay the clock by `subfs` sub-second steps. Ignored while locked or
 * while a shift is pending (the model completes it at once). */
void sim_rtc_shift(bool add_one_second, uint32_t subfs);
uint32_t sim_rtc_shift_count(void);
/** Security and privilege of the RTC and backup registers (true: open to non-secure, unprivileged access). */
void sim_rtc_set_open_access(bool open);
bool sim_rtc_get_open_access(void);

/** Backup registers of the tamper block. */
uint32_t sim_rtc_backup_read(uint32_t index);
void sim_rtc_backup_write(uint32_t index, uint32_t value);

/** Seconds since 2000-01-01 00:00:00 and sub-second steps elapsed in the current second, for tests. */
int64_t sim_rtc_peek_seconds(void);

/** Maps "rtc.bin" in `dir` (created fresh, as a domain that lost power, when missing). False with errno set when it
 * cannot be used. Without it the domain lives in process memory. */
bool sim_rtc_state_open(const char* dir);
/** The backup domain as a new board leaves the factory: the crystal on and selected, the RTC enabled and counting
 * from `unix_seconds` (UTC) with prescalers 127 and 255, 24-hour format, from now on the current time base. */
void sim_rtc_factory_start(int64_t unix_seconds);
/** Writes the current virtual-time value into the state (done on every read as well). */
void sim_rtc_state_sync(void);

#ifdef __cplusplus
}
#endif
