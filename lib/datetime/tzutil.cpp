/*
 * Looks up zones in the utz table and reports the offset and abbreviation parts in force at a
 * given UTC date-time. The full list is built by running the lookup by name for each index and
 * then sorting. Its entries sit in one heap block, which the caller gives back through the free
 * function.
 */
#include "datetime/tzutil.h"

#include <core/check.h>
#include <core/log.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bounded by the table's size as compiled for the device's menus and replies.
constexpr size_t zone_list_max = 115;

// The utz call writes the offset through its last argument and returns the abbreviation letters,
// so both describe the same moment.
void fill_info(const utz_zone_t& zone, const DateTime* dt, TzutilTzInfo* out) {
    out->name = zone.name;
    out->abbr_formatter = zone.abrev_formatter;
    out->abbr_param = utz_get_current_offset(&zone, dt, &out->offset);
}

} // namespace

extern "C" {

bool tzutil_get_info_by_name(const char* name, const DateTime* dt, TzutilTzInfo* out) {
    teko_check(name && dt && out);
    utz_zone_t zone;
    if(!utz_get_zone_by_name(name, &zone)) return false;
    fill_info(zone, dt, out);
    return true;
}

TzutilTzInfoList tzutil_compile_zone_list(const DateTime* dt) {
    teko_check(dt);
    const size_t count = std::min(utz_zone_count(), zone_list_max);
    TzutilTzInfoList list{nullptr, 0};
    if(count == 0) return list;
    // On failure the caller gets the same null, zero-count list as for an empty table, and
    // std::free accepts that null.
    auto* entries = static_cast<TzutilTzInfo*>(std::calloc(count, sizeof(TzutilTzInfo)));
    if(entries == nullptr) return list;
    for(size_t i = 0; i < count; i++) {
        const char* name = utz_zone_name(i);
        const bool found = tzutil_get_info_by_name(name, dt, &entries[i]);
        if(!found) TEKO_LOG_E("tzutil", "Cannot get zone %s", name);
        // The name came from the table itself, so a miss is fatal rather than a skipped entry.
        teko_check(found, "Cannot get zone");
    }
    // Offsets compare as signed minutes: -03:30 is -210 and sorts before +05:30 at 330.
    std::sort(entries, entries + count, [](const TzutilTzInfo& a, const TzutilTzInfo& b) {
        const int16_t oa = utz_offset_to_minutes(&a.offset);
        const int16_t ob = utz_offset_to_minutes(&b.offset);
        if(oa != ob) return oa < ob;
        return std::strcmp(a.name, b.name) < 0;
    });
    list.entries = entries;
    list.count = count;
    return list;
}

void tzutil_info_list_free(const TzutilTzInfoList* list) {
    teko_check(list);
    std::free(list->entries);
}

void tzutil_get_abbr(const TzutilTzInfo* info, char* buf, size_t size) {
    teko_check(info && buf);
    utz_format_abbreviation(info->abbr_formatter, info->abbr_param, buf, size);
}

} // extern "C"
