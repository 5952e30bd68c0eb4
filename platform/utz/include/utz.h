#pragma once

/* Compact time-zone database: named zones, their offsets from UTC, daylight-saving changes and abbreviations.
 * The zone table is compiled from the tz database by tools/tzgen and covers 2000 onward. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint16_t year;
    uint8_t month; /* 1-12 */
    uint8_t dayofmonth; /* 1-31 */
    uint8_t dayofweek; /* 1 Monday to 7 Sunday */
} utz_date_t;

typedef struct {
    uint8_t hour; /* 0-23 */
    uint8_t minute;
    uint8_t second;
} utz_time_t;

typedef struct {
    utz_date_t date;
    utz_time_t time;
} utz_datetime_t;

/** Offset from UTC in minutes is hours * 60 + minutes; minutes stay 0-59, so -03:30 is hours -4, minutes 30. */
typedef struct {
    uint8_t minutes;
    int8_t hours;
} utz_offset_t;

/** One kind of local time of a zone. */
typedef struct {
    int16_t offset; /* minutes east of UTC */
    uint8_t is_dst; /* daylight saving in force */
    const char* letters; /* what goes in place of %s in the zone's abbreviation formatter */
} utz_type_t;

/** Day of a yearly change: the week-th weekday of the month (week 5 is the last one), at `at` seconds after
 * local midnight (may be negative or beyond 24 h). */
typedef struct {
    uint8_t month; /* 1-12 */
    uint8_t week; /* 1-5 */
    uint8_t weekday; /* 0 Sunday to 6 Saturday */
    int32_t at;
} utz_rule_day_t;

/** Compiled rules of one zone: explicit changes, then a yearly rule after the last of them. */
typedef struct {
    const uint32_t* change_times; /* UTC seconds since 1970, ascending */
    const uint8_t* change_types; /* index into types, per change */
    uint16_t change_count;
    uint8_t initial_type; /* in force before the first change */
    uint8_t std_type; /* yearly rule: standard time */
    uint8_t dst_type; /* yearly rule: daylight time; equal to std_type when the zone has none */
    utz_rule_day_t dst_start; /* in local standard time */
    utz_rule_day_t dst_end; /* in local daylight time */
    const utz_type_t* types;
} utz_rules_t;

typedef struct {
    const char* name; /* city name */
    utz_offset_t offset; /* standard offset of the zone's current yearly rule */
    const utz_rules_t* rules;
    const char* abrev_formatter; /* printf-style, at most one %s */
    const char* tz_id; /* the tz database zone the city follows, such as "Asia/Kolkata" */
} utz_zone_t;

/** Release of the tz database the table was compiled from, such as "2026f". */
const char* utz_tzdata_release(void);

/** Number of zone names in the table. */
size_t utz_zone_count(void);

/** Zone name at `index` (table order), or NULL past the end. */
const char* utz_zone_name(size_t index);

/** Looks a zone up by its exact city name; false when the table lacks it. */
bool utz_get_zone_by_name(const char* name, utz_zone_t* zone);

/** Kind of local time in force in `zone` at the UTC instant `unix_time` (seconds since 1970). */
const utz_type_t* utz_get_type_at(const utz_zone_t* zone, int64_t unix_time);

/** Offset in force in `zone` at the UTC date-time `utc`; returns the letters of that time (never NULL). */
const char* utz_get_current_offset(const utz_zone_t* zone, const utz_datetime_t* utc, utz_offset_t* offset);

/** Writes the zone's abbreviation for `letters` into buf (always terminated when size > 0); returns its length. */
size_t utz_format_abbreviation(const char* formatter, const char* letters, char* buf, size_t size);

int16_t utz_offset_to_minutes(const utz_offset_t* offset);
utz_offset_t utz_offset_from_minutes(int16_t minutes);

/** Calendar: UTC date-time to seconds since 1970 (the weekday is ignored) and back (weekday filled in). */
int64_t utz_datetime_to_unix(const utz_datetime_t* dt);
void utz_unix_to_datetime(int64_t unix_time, utz_datetime_t* dt);

#ifdef __cplusplus
}
#endif
