/*
 * Finds which kind of local time a zone keeps at a UTC instant, and converts between calendar
 * fields and Unix seconds. A lookup by name copies out a table entry; its rules then give the type
 * in force, by binary search among the listed changes or, from the last of them on, by the yearly
 * rule. Rule days and conversions rest on the same day-count arithmetic, which floors its
 * divisions so that instants before 1970 land on the right day. No mutable state is kept: a zone
 * only has to be filled in before its offset is asked for.
 */
#include "utz.h"

#include "utz_table.h"

#include <cstring>

namespace {

constexpr int64_t seconds_per_day = 86400;

// Rounds toward minus infinity where plain division truncates toward zero: second -1 belongs to
// day -1, not day 0.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool is_leap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int64_t year, int month) {
    static constexpr uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t days_from_civil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, so the leap day comes last and
    // shifts no later month.
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* year, int* month, int* day) {
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where it would otherwise reach 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

// 0 Sunday to 6 Saturday; 1970-01-01 was a Thursday.
int weekday_sunday0(int64_t days) {
    // The remainder is negative for days before -4, hence the correction below: day -5 gives -1,
    // then 6, a Saturday.
    const int64_t r = (days + 4) % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

int64_t rule_day_utc(const utz_rule_day_t& rule, int64_t year, int offset_minutes) {
    const int64_t first = days_from_civil(year, rule.month, 1);
    // First matching weekday, then whole weeks. The last Sunday of October 2024 (the 1st is a
    // Tuesday) gives 1 + 5 + 28 = 34, which the loop below pulls back to 27.
    int day = 1 + (rule.weekday - weekday_sunday0(first) + 7) % 7 + 7 * (rule.week - 1);
    const int last = days_in_month(year, rule.month);
    while(day > last) day -= 7;
    // The offset is the one in force just before the change, since `at` is read on that clock:
    // 02:00 at +60 minutes is 01:00 UTC.
    return (first + day - 1) * seconds_per_day + rule.at - int64_t{offset_minutes} * 60;
}

// The yearly rule: the latest change at or before t among the neighbouring years decides, so changes near
// New Year and southern-hemisphere summers need no special case.
uint8_t yearly_type_at(const utz_rules_t& rules, int64_t t) {
    if(rules.std_type == rules.dst_type) return rules.std_type;
    const int std_offset = rules.types[rules.std_type].offset;
    const int dst_offset = rules.types[rules.dst_type].offset;
    int64_t year;
    int month, day;
    civil_from_days(floor_div(t + int64_t{std_offset} * 60, seconds_per_day), &year, &month, &day);
    bool found = false;
    // Only meaningful once `found` is set; changes before 1970 are negative and would lose to this
    // 0.
    int64_t best = 0;
    uint8_t type = rules.std_type;
    for(int64_t y = year - 1; y <= year + 1; y++) {
        const int64_t start = rule_day_utc(rules.dst_start, y, std_offset);
        const int64_t end = rule_day_utc(rules.dst_end, y, dst_offset);
        if(start <= t && (!found || start > best)) {
            best = start;
            type = rules.dst_type;
            found = true;
        }
        if(end <= t && (!found || end > best)) {
            best = end;
            type = rules.std_type;
            found = true;
        }
    }
    return type;
}

} // namespace

extern "C" {

const char* utz_tzdata_release(void) {
    return utz_table_release;
}

size_t utz_zone_count(void) {
    return utz_table_zone_count;
}

const char* utz_zone_name(size_t index) {
    return index < utz_table_zone_count ? utz_table_zones[index].name : nullptr;
}

// The copy is shallow: its name, rules and strings still point into the table. On false, `zone` is
// left untouched.
bool utz_get_zone_by_name(const char* name, utz_zone_t* zone) {
    if(name == nullptr || zone == nullptr) return false;
    for(size_t i = 0; i < utz_table_zone_count; i++) {
        if(std::strcmp(utz_table_zones[i].name, name) == 0) {
            *zone = utz_table_zones[i];
            return true;
        }
    }
    return false;
}

const utz_type_t* utz_get_type_at(const utz_zone_t* zone, int64_t unix_time) {
    const utz_rules_t& rules = *zone->rules;
    const uint16_t count = rules.change_count;
    // The empty check must come first, as count - 1 would index before the array. From the last
    // change on, the yearly rule decides, so that change's own type is not read.
    if(count == 0 || unix_time >= rules.change_times[count - 1]) {
        return &rules.types[yearly_type_at(rules, unix_time)];
    }
    if(unix_time < rules.change_times[0]) return &rules.types[rules.initial_type];
    // Last change at or before unix_time.
    size_t lo = 0, hi = count - 1;
    // Keeps change_times[lo] <= unix_time < change_times[hi]; the two returns above make it true
    // at the start.
    while(hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if(rules.change_times[mid] <= unix_time) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return &rules.types[rules.change_types[lo]];
}

const char* utz_get_current_offset(const utz_zone_t* zone, const utz_datetime_t* utc, utz_offset_t* offset) {
    const utz_type_t* type = utz_get_type_at(zone, utz_datetime_to_unix(utc));
    *offset = utz_offset_from_minutes(type->offset);
    return type->letters;
}

// Returns the full length even when the text is cut: "CEST" with size 4 stores "CES" and returns
// 4.
size_t utz_format_abbreviation(const char* formatter, const char* letters, char* buf, size_t size) {
    // Substituted by hand: the formatter is data, never handed to printf.
    size_t length = 0;
    auto put = [&](char c) {
        // Leaves room for the terminator; written as an addition because size - 1 would wrap at
        // size 0.
        if(length + 1 < size) buf[length] = c;
        length++;
    };
    bool substituted = false;
    for(const char* p = formatter; *p != '\0'; p++) {
        // Only the first %s is replaced; a later one is copied as it stands.
        if(!substituted && p[0] == '%' && p[1] == 's') {
            for(const char* l = letters; l != nullptr && *l != '\0'; l++) put(*l);
            substituted = true;
            p++;
        } else {
            put(*p);
        }
    }
    if(size > 0) buf[length < size ? length : size - 1] = '\0';
    return length;
}

int16_t utz_offset_to_minutes(const utz_offset_t* offset) {
    return static_cast<int16_t>(offset->hours * 60 + offset->minutes);
}

utz_offset_t utz_offset_from_minutes(int16_t minutes) {
    // Flooring keeps the minutes within 0-59: -210 gives hours -4 and minutes 30.
    const int64_t hours = floor_div(minutes, 60);
    return utz_offset_t{static_cast<uint8_t>(minutes - hours * 60), static_cast<int8_t>(hours)};
}

int64_t utz_datetime_to_unix(const utz_datetime_t* dt) {
    // Months outside 1-12 carry into the year instead of indexing past the calendar.
    const int64_t month0 = int64_t{dt->date.month} - 1;
    const int64_t year = int64_t{dt->date.year} + floor_div(month0, 12);
    const int month = static_cast<int>(month0 - floor_div(month0, 12) * 12) + 1;
    // The day is added to the first of the month, so an excess rolls over: 31 April counts as 1
    // May.
    const int64_t days = days_from_civil(year, month, 1) + int64_t{dt->date.dayofmonth} - 1;
    return days * seconds_per_day + int64_t{dt->time.hour} * 3600 + int64_t{dt->time.minute} * 60 + dt->time.second;
}

void utz_unix_to_datetime(int64_t unix_time, utz_datetime_t* dt) {
    const int64_t days = floor_div(unix_time, seconds_per_day);
    // Never negative, thanks to the floored day: -1 gives day -1 and 86399 seconds, 23:59:59 on
    // 1969-12-31.
    const int64_t seconds = unix_time - days * seconds_per_day;
    int64_t year;
    int month, day;
    civil_from_days(days, &year, &month, &day);
    const int weekday = weekday_sunday0(days);
    dt->date.year = static_cast<uint16_t>(year);
    dt->date.month = static_cast<uint8_t>(month);
    dt->date.dayofmonth = static_cast<uint8_t>(day);
    dt->date.dayofweek = static_cast<uint8_t>(weekday == 0 ? 7 : weekday);
    dt->time.hour = static_cast<uint8_t>(seconds / 3600);
    dt->time.minute = static_cast<uint8_t>(seconds / 60 % 60);
    dt->time.second = static_cast<uint8_t>(seconds % 60);
}

} // extern "C"
