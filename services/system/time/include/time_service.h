#pragma once

// The time service "TimeSrv": keeps the real-time clock (always UTC) right from an SNTP server and holds the
// time settings (synchronisation, server, zone, intervals, 12/24-hour format). The record "time" is its only
// way in; the calls below are synchronous unless noted.

#include <core/state.h>
#include <datetime/datetime.h>
#include <utz.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_TIME "time"

typedef enum {
    TimeSettingTimeFormat24h = 0,
    TimeSettingTimeFormat12h = 1,
} TimeSettingTimeFormatValue;
typedef uint8_t TimeSettingTimeFormat;

#define TIME_SERVER_ADDRESS_SIZE 64

typedef struct {
    bool is_enabled; /**< automatic synchronisation */
    char server_address[TIME_SERVER_ADDRESS_SIZE]; /**< "udp://" host ":123" */
    utz_zone_t timezone;
    int boot_delay; /**< seconds, 60 to 600 */
    int background_sync_interval; /**< seconds, 7200 to 172800 */
    int retry_sync_interval; /**< seconds, 300 to 3600 */
    TimeSettingTimeFormat time_format;
} TimeSettingsV1;
typedef TimeSettingsV1 TimeSettings;

typedef struct Time Time;

/** The service body of the table row "TimeSrv". */
int32_t time_srv(void* context);

void time_get_settings(const Time* time, TimeSettings* out);
/** Checks, saves and applies the whole record; false (nothing changed) when a field is out of its range, the
 * server address is not terminated, the zone is not in the table, or the save failed. */
bool time_set_settings(Time* time, const TimeSettings* settings);
/** The clock converted to the configured zone, with the offset applied. */
LocalTime time_get_local_time(Time* time);
/** UTC milliseconds since 1970 straight from the clock; any thread, no service call. */
uint64_t time_get_timestamp_ms(void);
/** The value cell of the settings (one TimeSettings), set at start and after each successful change. */
TekoState* time_get_settings_state(Time* time);

#ifdef __cplusplus
}
#endif
