#pragma once

#include <stdbool.h>
#include <stddef.h>

#include <datetime/datetime.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One zone of the table at one moment. */
typedef struct {
    const char* name; /* city name */
    const char* abbr_formatter; /* printf-style with at most one %s, such as "E%sT" or "JST" */
    const char* abbr_param; /* the letters of the rule in force, put in place of %s */
    utz_offset_t offset; /* offset in force */
} TzutilTzInfo;

typedef struct {
    TzutilTzInfo* entries;
    size_t count;
} TzutilTzInfoList;

/** Room for any abbreviation of the table, terminator included. */
#define TZUTIL_ABBR_SIZE 8u

/** Fills `out` for the zone named exactly `name` at the UTC date-time `dt`; false when the table lacks it. */
bool tzutil_get_info_by_name(const char* name, const DateTime* dt, TzutilTzInfo* out);

/** Every zone of the table at `dt`, sorted west to east and, for equal offsets, by name in byte order.
 * An empty list (no entries) when memory is short. Free with tzutil_info_list_free. */
TzutilTzInfoList tzutil_compile_zone_list(const DateTime* dt);
void tzutil_info_list_free(const TzutilTzInfoList* list);

/** The abbreviation ("EDT", "CET", "+0530") into buf, cut to size - 1 characters. */
void tzutil_get_abbr(const TzutilTzInfo* info, char* buf, size_t size);

#ifdef __cplusplus
}
#endif
