// ISO 8601 date-times as peers and files give them (time answers, stored timestamps). What parses is a real
// UTC date-time, and formatting it and parsing the result gives it back.

#include "fuzz_text.h"

#include <datetime/datetime.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::text(data, size);
    DateTime parsed;
    std::memset(&parsed, 0xA5, sizeof(parsed));
    DateTime untouched = parsed;
    if(!datetime_parse_timestamp(text.c_str(), &parsed)) {
        if(std::memcmp(&parsed, &untouched, sizeof(parsed)) != 0) std::abort();
        return 0;
    }
    const utz_date_t& d = parsed.date;
    const utz_time_t& t = parsed.time;
    if(d.month < 1 || d.month > 12) std::abort();
    if(d.dayofmonth < 1 || d.dayofmonth > datetime_get_days_per_month(datetime_is_leap_year(d.year), d.month))
        std::abort();
    if(t.hour > 23 || t.minute > 59 || t.second > 59) std::abort();

    // The range bounds the text; a UTC instant just outside it (an offset across 2000 or 2255) has no text
    // form that parses.
    if(d.year < 2000 || d.year > 2255) return 0;
    LocalTime local = {parsed, {0, 0}};
    char formatted[DATETIME_TIMESTAMP_TEXT_SIZE];
    datetime_format_timestamp(&local, formatted);
    DateTime again;
    if(!datetime_parse_timestamp(formatted, &again)) std::abort();
    if(datetime_datetime_to_timestamp(&again) != datetime_datetime_to_timestamp(&parsed)) std::abort();
    return 0;
}
