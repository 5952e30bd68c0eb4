#include "datetime/datetime.h"

#include <core/check.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint16_t parse_year_min = 2000;
constexpr uint16_t parse_year_max = 2255;

// Reads up to `width` digits. A non-digit fails; the end of the text ends the field early with the value so far,
// and the range checks after it decide.
bool read_digits(const char*& p, int width, unsigned& value) {
    value = 0;
    for(int i = 0; i < width && *p != '\0'; i++, p++) {
        if(*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return true;
}

bool accept(const char*& p, char c) {
    if(*p != c) return false;
    p++;
    return true;
}

} // namespace

extern "C" {

bool datetime_is_leap_year(uint16_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint16_t datetime_get_days_per_year(uint16_t year) {
    return datetime_is_leap_year(year) ? 366 : 365;
}

uint8_t datetime_get_days_per_month(bool leap_year, uint8_t month) {
    static constexpr uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if(month < 1 || month > 12) return 0;
    return month == 2 && leap_year ? 29 : days[month - 1];
}

time_t datetime_datetime_to_timestamp(const DateTime* datetime) {
    teko_check(datetime);
    return static_cast<time_t>(utz_datetime_to_unix(datetime));
}

time_t datetime_datetime_to_timestamp_ms(const DateTimeMs* datetime) {
    teko_check(datetime);
    return datetime_datetime_to_timestamp(&datetime->dt) * 1000 + datetime->millis;
}

DateTime datetime_timestamp_to_datetime(time_t timestamp) {
    DateTime result;
    utz_unix_to_datetime(static_cast<int64_t>(timestamp), &result);
    return result;
}

DateTimeMs datetime_timestamp_ms_to_datetime(time_t timestamp_ms) {
    // Floor division keeps millis in 0-999 for instants before 1970 too.
    time_t seconds = timestamp_ms / 1000;
    time_t millis = timestamp_ms % 1000;
    if(millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    DateTimeMs result;
    result.dt = datetime_timestamp_to_datetime(seconds);
    result.millis = static_cast<uint16_t>(millis);
    return result;
}

void datetime_format_offset(const utz_offset_t* offset, char* buf) {
    teko_check(offset && buf);
    // Negative offsets are stored as the whole hour below plus positive minutes; print the magnitude.
    const int total = utz_offset_to_minutes(offset);
    const int magnitude = std::abs(total);
    std::snprintf(buf, DATETIME_OFFSET_TEXT_SIZE, "%c%02hhu:%02hhu", total < 0 ? '-' : '+',
                  static_cast<unsigned char>(magnitude / 60), static_cast<unsigned char>(magnitude % 60));
}

void datetime_format_timestamp(const LocalTime* local_time, char* buf) {
    teko_check(local_time && buf);
    char offset[DATETIME_OFFSET_TEXT_SIZE];
    datetime_format_offset(&local_time->offset, offset);
    const DateTime& dt = local_time->dt;
    std::snprintf(buf, DATETIME_TIMESTAMP_TEXT_SIZE, "%04hu-%02hhu-%02hhuT%02hhu:%02hhu:%02hhu%6s", dt.date.year,
                  dt.date.month, dt.date.dayofmonth, dt.time.hour, dt.time.minute, dt.time.second, offset);
}

bool datetime_parse_timestamp(const char* str, DateTime* result) {
    teko_check(str && result);
    const char* p = str;
    unsigned year, month, day, hour, minute, second;

    if(!read_digits(p, 4, year)) return false;
    const bool extended_date = accept(p, '-');
    if(!read_digits(p, 2, month)) return false;
    if(extended_date && !accept(p, '-')) return false;
    if(!read_digits(p, 2, day)) return false;
    if(year < parse_year_min || year > parse_year_max || month < 1 || month > 12) return false;
    if(day < 1 || day > datetime_get_days_per_month(datetime_is_leap_year(static_cast<uint16_t>(year)),
                                                    static_cast<uint8_t>(month)))
        return false;

    if(!accept(p, 'T')) return false;
    if(!read_digits(p, 2, hour)) return false;
    const bool extended_time = accept(p, ':');
    if(!read_digits(p, 2, minute)) return false;
    if(extended_time && !accept(p, ':')) return false;
    if(!read_digits(p, 2, second)) return false;
    if(hour > 23 || minute > 59 || second > 59) return false;

    int offset_minutes = 0;
    if(!accept(p, 'Z')) {
        int sign;
        if(accept(p, '+')) {
            sign = 1;
        } else if(accept(p, '-')) {
            sign = -1;
        } else {
            return false;
        }
        unsigned offset_hours, offset_mins = 0;
        if(!read_digits(p, 2, offset_hours)) return false;
        accept(p, ':');
        if(*p != '\0' && !read_digits(p, 2, offset_mins)) return false;
        // Out-of-range offsets (+24:00, +05:60) are not offsets; taking them would shift the instant wrongly.
        if(offset_hours > 23 || offset_mins > 59) return false;
        offset_minutes = sign * static_cast<int>(offset_hours * 60 + offset_mins);
    }
    if(*p != '\0') return false;

    DateTime local{};
    local.date.year = static_cast<uint16_t>(year);
    local.date.month = static_cast<uint8_t>(month);
    local.date.dayofmonth = static_cast<uint8_t>(day);
    local.time.hour = static_cast<uint8_t>(hour);
    local.time.minute = static_cast<uint8_t>(minute);
    local.time.second = static_cast<uint8_t>(second);
    *result = datetime_timestamp_to_datetime(datetime_datetime_to_timestamp(&local) - offset_minutes * 60);
    return true;
}

} // extern "C"
