#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <utz.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Calendar date and time of day; `date.dayofweek` is 1 Monday to 7 Sunday. */
typedef utz_datetime_t DateTime;

typedef struct {
    DateTime dt;
    uint16_t millis; /* 0-999 */
} DateTimeMs;

/** Local wall time and the offset from UTC that produced it. */
typedef struct {
    DateTime dt;
    utz_offset_t offset;
} LocalTime;

/** Buffer sizes of the text forms, terminator included. */
#define DATETIME_OFFSET_TEXT_SIZE 8u
#define DATETIME_TIMESTAMP_TEXT_SIZE 27u

bool datetime_is_leap_year(uint16_t year);
uint16_t datetime_get_days_per_year(uint16_t year);
/** Days of month 1-12; 0 for any other month. */
uint8_t datetime_get_days_per_month(bool leap_year, uint8_t month);

/** Seconds since 1970-01-01 00:00:00, the date-time taken as UTC; the weekday is ignored. */
time_t datetime_datetime_to_timestamp(const DateTime* datetime);
/** Milliseconds since 1970: seconds * 1000 + millis. */
time_t datetime_datetime_to_timestamp_ms(const DateTimeMs* datetime);
/** UTC date-time of a timestamp, weekday filled in. */
DateTime datetime_timestamp_to_datetime(time_t timestamp);
DateTimeMs datetime_timestamp_ms_to_datetime(time_t timestamp_ms);

/** "+05:30", "-03:30", "+00:00" into buf (DATETIME_OFFSET_TEXT_SIZE bytes). */
void datetime_format_offset(const utz_offset_t* offset, char* buf);
/** "2026-01-01T09:30:00+01:00" into buf (DATETIME_TIMESTAMP_TEXT_SIZE bytes). */
void datetime_format_timestamp(const LocalTime* local_time, char* buf);
/** Parses an ISO 8601 date-time with a UTC offset or "Z" (extended or basic form, years 2000-2255) and stores
 * the UTC date-time; false, leaving result untouched, when the text does not parse. */
bool datetime_parse_timestamp(const char* str, DateTime* result);

#ifdef __cplusplus
}
#endif
