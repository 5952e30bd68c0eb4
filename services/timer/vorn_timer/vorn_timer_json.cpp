// Snapshot and profile documents on cJSON, and the rules by which one is valid.

#include "vorn_timer_i.h"

#include <core/check.h>
#include <teko_hal_rtc.h>

#include <cmath>
#include <cstring>

namespace {

// Turns snapshots and profiles into JSON and back, and decides which of them are acceptable. The
// readers fill the caller's struct field by field and stop at the first missing or mistyped key,
// so after a false result the struct may be partly written and must be thrown away. A snapshot is
// checked against its limits at the end of its own parsing; a profile is not, so whoever takes one
// in has to call vorn_timer_profile_is_valid. Text handed out belongs to the caller, who releases
// it with cJSON_free.
constexpr const char* kSnapshotTypeValues[VornTimerSnapshotTypeMax] = {"NOT_STARTED", "INFINITE", "SIMPLE", "INTERVAL"};
// Both name tables are indexed by their enum and searched from 0 upwards, so the order here has to
// follow the enum. The indexes differ between the two: "SIMPLE" is 2 among the snapshot types and
// 1 among the modes.
constexpr const char* kCommonModeNames[VornTimerModeMax] = {"INFINITE", "SIMPLE", "INTERVAL"};
// A sender's clock may run up to one minute ahead of this device before its snapshot is refused.
constexpr int64_t kFutureAllowanceMs = 60000;
// 24 hours; the limit itself is still accepted.
constexpr uint32_t kSimpleMaxMs = 86400000;
// 5 minutes here and 8 hours below, applied to work and rest alike.
constexpr uint32_t kIntervalMinMs = 300000;
constexpr uint32_t kIntervalMaxMs = 28800000;
// With at most 35 cycles, 35 work intervals and the 34 rests between them make 69, indexed 0 to
// 68.
constexpr uint32_t kIntervalMaxIndex = 68;
// The size constant counts the terminating zero; this is the number of visible characters.
constexpr size_t kCardIdLength = VORN_TIMER_CARD_ID_SIZE - 1;

// Converting a double outside the target's range is undefined in C++, so the value is clamped
// first. The negated test also catches NaN, for which every comparison is false. Thus -5 gives 0,
// 1500.9 gives 1500 and 5000000000 gives UINT32_MAX.
uint32_t to_u32(double value) {
    if(!(value > 0)) return 0;
    if(value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

int32_t to_i32(double value) {
    if(std::isnan(value)) return 0;
    if(value >= 2147483647.0) return INT32_MAX;
    if(value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// INT64_MAX has no exact double: the literal rounds up to 2^63, the first value that no longer
// fits. The test therefore has to be >= and not >.
int64_t to_i64(double value) {
    if(std::isnan(value)) return 0;
    if(value >= 9223372036854775807.0) return INT64_MAX;
    if(value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// A number out of range is clamped and still counts as read; the limits are enforced later by the
// validity checks. On false, `out` keeps its old value.
bool read_u32(const cJSON* object, const char* key, uint32_t* out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    // cJSON_IsNumber is false for a null item, so a missing key and a wrong type take the same way
    // out.
    if(!cJSON_IsNumber(item)) return false;
    *out = to_u32(item->valuedouble);
    return true;
}

bool read_bool(const cJSON* object, const char* key, bool* out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if(!cJSON_IsBool(item)) return false;
    *out = cJSON_IsTrue(item);
    return true;
}

/** Copies at most size - 1 characters. */
bool read_string(const cJSON* object, const char* key, char* out, size_t size) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if(!cJSON_IsString(item) || !item->valuestring) return false;
    // strncpy writes no terminator when the text fills the size - 1 characters it may copy; the
    // zeroed last byte supplies it.
    memset(out, 0, size);
    strncpy(out, item->valuestring, size - 1);
    return true;
}

// The new item belongs to `object` from here on and is released together with it; the same holds
// for the two helpers below.
void add_number(cJSON* object, const char* key, double value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateNumber(value));
}

void add_bool(cJSON* object, const char* key, bool value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateBool(value));
}

// cJSON_CreateString copies the text, so the struct it came from may change or go away before the
// tree is printed.
void add_string(cJSON* object, const char* key, const char* value) {
    cJSON_AddItemToObject(object, key, cJSON_CreateString(value));
}

// The returned object has no parent yet: the caller must attach it to a tree or delete it.
cJSON* serialize_app_config(const VornAppConfig& config) {
    cJSON* object = cJSON_CreateObject();
    add_string(object, "theme", config.theme_name);
    add_bool(object, "show_work_phase_only", config.is_show_work_only_enabled);
    add_bool(object, "trigger_smart_home", config.is_smart_home_enabled);
    return object;
}

// An absent key arrives as null and fails the object test. On false some fields may already be
// overwritten, which is why callers that carry on clear the whole struct first.
bool deserialize_app_config(VornAppConfig* config, const cJSON* item) {
    if(!cJSON_IsObject(item)) return false;
    return read_string(item, "theme", config->theme_name, sizeof(config->theme_name)) &&
           read_bool(item, "show_work_phase_only", &config->is_show_work_only_enabled) &&
           read_bool(item, "trigger_smart_home", &config->is_smart_home_enabled);
}

// Used for a profile's "timer_settings" and for the "interval_settings" inside a snapshot. The
// "type" written here picks the branch when a profile is read; in a snapshot the reader ignores
// it.
void serialize_interval_config(cJSON* object, const VornTimerIntervalConfig& config) {
    add_string(object, "type", kCommonModeNames[VornTimerModeInterval]);
    add_number(object, "interval_work_ms", config.work_time_ms);
    add_number(object, "interval_rest_ms", config.rest_time_ms);
    add_number(object, "interval_work_cycles_count", config.cycles_count);
    add_bool(object, "is_autostart_enabled", config.is_autostart_enabled);
}

// All four keys are required, but their values are not judged here: a work time of 1 ms is read
// and only refused by the validity check.
bool deserialize_interval_config(VornTimerIntervalConfig* config, const cJSON* item) {
    return read_u32(item, "interval_work_ms", &config->work_time_ms) &&
           read_u32(item, "interval_rest_ms", &config->rest_time_ms) &&
           read_u32(item, "interval_work_cycles_count", &config->cycles_count) &&
           read_bool(item, "is_autostart_enabled", &config->is_autostart_enabled);
}

// Demands an id of the exact length, where read_string would cut a longer one. Which characters it
// holds is checked later, in vorn_timer_snapshot_is_valid.
bool read_common(VornTimerSnapshotCommon* common, const cJSON* body) {
    const cJSON* card_id = cJSON_GetObjectItemCaseSensitive(body, "card_id");
    if(!cJSON_IsString(card_id) || !card_id->valuestring || strlen(card_id->valuestring) != kCardIdLength) {
        return false;
    }
    // The extra byte is the terminator; the length test above keeps the copy within the array.
    memcpy(common->card_id, card_id->valuestring, kCardIdLength + 1);
    return read_bool(body, "is_paused", &common->is_paused);
}

void write_common(cJSON* body, const VornTimerSnapshotCommon& common) {
    add_string(body, "card_id", common.card_id);
    add_bool(body, "is_paused", common.is_paused);
}

// Takes over `object` and deletes it whatever the outcome, so callers must not touch the tree
// afterwards. A failed print ends in the check and is not passed on as null.
char* print_and_delete(cJSON* object) {
    char* text = cJSON_PrintUnformatted(object);
    cJSON_Delete(object);
    teko_check(text);
    return text;
}

int64_t rtc_now_ms() {
    return static_cast<int64_t>(teko_hal_rtc_get_timestamp_ms());
}

} // namespace

// Writes into the caller's object. The empty object left by an unset mode has no "type", so the
// reader below refuses it and does not return a made-up mode.
void vorn_timer_common_serialize_timer_config(const VornTimerConfig* config, cJSON* object) {
    switch(config->mode) {
    case VornTimerModeInfinite:
        add_string(object, "type", kCommonModeNames[VornTimerModeInfinite]);
        break;
    case VornTimerModeSimple:
        add_string(object, "type", kCommonModeNames[VornTimerModeSimple]);
        add_number(object, "total_time_ms", config->simple.total_time_ms);
        break;
    case VornTimerModeInterval:
        serialize_interval_config(object, config->interval);
        break;
    default:
        // Never set: an empty object.
        break;
    }
}

// The mode is stored last, so a failed read leaves the old mode in place, though the numbers
// beside it may have changed. Limits are not checked here.
bool vorn_timer_common_deserialize_timer_config(VornTimerConfig* config, const cJSON* item) {
    if(!cJSON_IsObject(item)) return false;
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(item, "type");
    if(!cJSON_IsString(type) || !type->valuestring) return false;
    // The bound is tested before the table is indexed, so an unknown name ends at VornTimerModeMax
    // without reading past the last entry. "SIMPLE" fails at 0 and matches at 1.
    int mode = 0;
    while(mode < VornTimerModeMax && strcmp(type->valuestring, kCommonModeNames[mode]) != 0) mode++;
    if(mode == VornTimerModeMax) return false;
    switch(mode) {
    case VornTimerModeSimple:
        if(!read_u32(item, "total_time_ms", &config->simple.total_time_ms)) return false;
        break;
    case VornTimerModeInterval:
        if(!deserialize_interval_config(&config->interval, item)) return false;
        break;
    // An infinite timer has no further keys.
    default:
        break;
    }
    config->mode = static_cast<VornTimerMode>(mode);
    return true;
}

void vorn_timer_snapshot_serialize_raw(const VornTimerSnapshot* snapshot, cJSON* object) {
    teko_check(snapshot);
    // The type indexes the name table on the line after next, so a bad value has to stop here.
    teko_check(snapshot->type < VornTimerSnapshotTypeMax);
    cJSON* body = cJSON_CreateObject();
    add_string(body, "type", kSnapshotTypeValues[snapshot->type]);
    switch(snapshot->type) {
    case VornTimerSnapshotTypeInfinite:
        write_common(body, snapshot->infinite.common);
        break;
    case VornTimerSnapshotTypeSimple:
        write_common(body, snapshot->simple.common);
        add_number(body, "time_left_ms", snapshot->simple.time_left_ms);
        break;
    case VornTimerSnapshotTypeInterval: {
        const VornTimerSnapshotInterval& interval = snapshot->interval;
        write_common(body, interval.common);
        add_number(body, "current_interval", interval.state.index);
        add_number(body, "current_interval_time_total_ms", interval.state.time_total_ms);
        add_number(body, "current_interval_time_left_ms", interval.state.time_left_ms);
        cJSON* settings = cJSON_CreateObject();
        serialize_interval_config(settings, interval.config);
        cJSON_AddItemToObject(body, "interval_settings", settings);
        break;
    }
    // A run that has not started carries only its type and the display settings, without card id
    // or pause flag.
    default:
        break;
    }
    cJSON_AddItemToObject(body, "kestrin_settings", serialize_app_config(snapshot->app_config));
    cJSON_AddItemToObject(object, "snapshot", body);
    // The timestamp sits beside "snapshot", not inside it. cJSON keeps numbers as doubles, which
    // are exact for integers up to 2^53, far above a present-day time in milliseconds (about 1.7 *
    // 10^12).
    add_number(object, "snapshot_timestamp_ms", double(snapshot->timestamp_ms));
}

char* vorn_timer_snapshot_serialize(const VornTimerSnapshot* snapshot) {
    cJSON* object = cJSON_CreateObject();
    vorn_timer_snapshot_serialize_raw(snapshot, object);
    return print_and_delete(object);
}

// Reads cloud messages and the saved run alike. True means both well formed and within the limits.
// Since the last step compares with the wall clock, the same document can be refused now and
// accepted later.
bool vorn_timer_snapshot_deserialize_raw(VornTimerSnapshot* snapshot, const cJSON* object) {
    teko_check(snapshot);
    if(!cJSON_IsObject(object)) return false;
    const cJSON* body = cJSON_GetObjectItemCaseSensitive(object, "snapshot");
    if(!cJSON_IsObject(body)) return false;
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(body, "type");
    if(!cJSON_IsString(type) || !type->valuestring) return false;
    int index = 0;
    while(index < VornTimerSnapshotTypeMax && strcmp(type->valuestring, kSnapshotTypeValues[index]) != 0) index++;
    if(index == VornTimerSnapshotTypeMax) return false;
    // Set before the body is read, because it selects which member the switch fills and which the
    // validity check looks at.
    snapshot->type = static_cast<VornTimerSnapshotType>(index);
    switch(snapshot->type) {
    case VornTimerSnapshotTypeInfinite:
        if(!read_common(&snapshot->infinite.common, body)) return false;
        break;
    case VornTimerSnapshotTypeSimple:
        if(!read_common(&snapshot->simple.common, body) ||
           !read_u32(body, "time_left_ms", &snapshot->simple.time_left_ms)) {
            return false;
        }
        break;
    case VornTimerSnapshotTypeInterval: {
        VornTimerSnapshotInterval& interval = snapshot->interval;
        if(!read_common(&interval.common, body) || !read_u32(body, "current_interval", &interval.state.index) ||
           !read_u32(body, "current_interval_time_total_ms", &interval.state.time_total_ms) ||
           !read_u32(body, "current_interval_time_left_ms", &interval.state.time_left_ms)) {
            return false;
        }
        const cJSON* settings = cJSON_GetObjectItemCaseSensitive(body, "interval_settings");
        // The interval settings travel with every interval snapshot, so the receiver does not
        // depend on its own profile; without them the snapshot is refused.
        if(!cJSON_IsObject(settings) || !deserialize_interval_config(&interval.config, settings)) return false;
        break;
    }
    default:
        break;
    }
    // The three display settings stand or fall together: with a good "theme" but no
    // "trigger_smart_home", the theme is replaced too.
    if(!deserialize_app_config(&snapshot->app_config, cJSON_GetObjectItemCaseSensitive(body, "kestrin_settings"))) {
        // A snapshot is never refused for its display settings.
        memset(&snapshot->app_config, 0, sizeof(snapshot->app_config));
        strcpy(snapshot->app_config.theme_name, "vorn");
        snapshot->app_config.is_smart_home_enabled = true;
        snapshot->app_config.is_show_work_only_enabled = false;
    }
    const cJSON* timestamp = cJSON_GetObjectItemCaseSensitive(object, "snapshot_timestamp_ms");
    // Snapshots are told apart by their timestamp, so there is no default for a missing one.
    if(!cJSON_IsNumber(timestamp)) return false;
    snapshot->timestamp_ms = to_i64(timestamp->valuedouble);
    return vorn_timer_snapshot_is_valid(snapshot);
}

bool vorn_timer_snapshot_deserialize(VornTimerSnapshot* snapshot, const char* text, size_t length) {
    teko_check(snapshot);
    if(!text) return false;
    // The length is passed on, so `text` needs no terminating zero.
    cJSON* object = cJSON_ParseWithLength(text, length);
    if(!object) return false;
    const bool ok = vorn_timer_snapshot_deserialize_raw(snapshot, object);
    // The strings were copied into the snapshot's own arrays, so the tree can go before the result
    // is returned.
    cJSON_Delete(object);
    return ok;
}

// Does not judge the profile. One whose mode was never set gives an empty "timer_settings", which
// vorn_timer_profile_deserialize refuses.
char* vorn_timer_profile_serialize(const VornTimerProfile* profile) {
    teko_check(profile);
    cJSON* object = cJSON_CreateObject();
    add_number(object, "sort_order", profile->metadata.sort_order);
    add_string(object, "title", profile->metadata.title);
    add_string(object, "id", profile->metadata.card_id);
    cJSON* timer_settings = cJSON_CreateObject();
    vorn_timer_common_serialize_timer_config(&profile->timer_config, timer_settings);
    cJSON_AddItemToObject(object, "timer_settings", timer_settings);
    cJSON_AddItemToObject(object, "kestrin_settings", serialize_app_config(profile->app_config));
    add_number(object, "profile_timestamp_ms", double(profile->timestamp_ms));
    return print_and_delete(object);
}

// Checks form only; id characters, cycle counts and times are left to vorn_timer_profile_is_valid.
// After false, `profile` may be half filled.
bool vorn_timer_profile_deserialize(VornTimerProfile* profile, const char* text, size_t length) {
    teko_check(profile);
    if(!text) return false;
    cJSON* object = cJSON_ParseWithLength(text, length);
    if(!object) return false;
    bool ok = false;
    // The block runs once; each break leads to the one place that deletes the tree.
    do {
        if(!cJSON_IsObject(object)) break;
        const cJSON* sort_order = cJSON_GetObjectItemCaseSensitive(object, "sort_order");
        if(!cJSON_IsNumber(sort_order)) break;
        // Signed, as a sort order may be negative: the built-in profiles use -1.
        profile->metadata.sort_order = to_i32(sort_order->valuedouble);
        if(!read_string(object, "title", profile->metadata.title, sizeof(profile->metadata.title))) break;
        if(!read_string(object, "id", profile->metadata.card_id, sizeof(profile->metadata.card_id))) break;
        if(!vorn_timer_common_deserialize_timer_config(&profile->timer_config,
                                                       cJSON_GetObjectItemCaseSensitive(object, "timer_settings"))) {
            break;
        }
        const cJSON* app = cJSON_GetObjectItemCaseSensitive(object, "kestrin_settings");
        if(!deserialize_app_config(&profile->app_config, app)) {
            // Absent or null display settings are tolerated, malformed ones are not: null goes on
            // with the built-in theme, while {"theme": 5} refuses the whole profile.
            if(app && !cJSON_IsNull(app)) break;
            // Without display settings the profile keeps the built-in theme, so the check at the next start
            // does not replace its title, id and timer by the built-in row.
            memset(&profile->app_config, 0, sizeof(profile->app_config));
            strcpy(profile->app_config.theme_name, "vorn");
        }
        const cJSON* timestamp = cJSON_GetObjectItemCaseSensitive(object, "profile_timestamp_ms");
        if(!cJSON_IsNumber(timestamp)) break;
        profile->timestamp_ms = to_i64(timestamp->valuedouble);
        ok = true;
    } while(false);
    cJSON_Delete(object);
    return ok;
}

// Accepts hexadecimal digits of either case in groups of 8, 4, 4, 4 and 12. strnlen stops after
// the size of the array, so an unterminated id is refused without reading beyond it.
bool vorn_timer_common_is_valid_card_id(const char* card_id) {
    if(!card_id || strnlen(card_id, kCardIdLength + 1) != kCardIdLength) return false;
    for(size_t i = 0; i < kCardIdLength; i++) {
        const char c = card_id[i];
        // Each dash follows its group: 8, then 8 + 1 + 4 = 13, 18 and 23.
        if(i == 8 || i == 13 || i == 18 || i == 23) {
            if(c != '-') return false;
        } else if(!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// There is no lower limit: 0 passes, 86400000 passes, 86400001 does not.
bool vorn_timer_common_is_valid_simple_config(const VornTimerSimpleConfig* config) {
    return config->total_time_ms <= kSimpleMaxMs;
}

// All limits are inclusive. The built-in interval profile, with 1200000 ms, 300000 ms and 3
// cycles, passes with one time exactly at the minimum.
bool vorn_timer_common_is_valid_interval_config(const VornTimerIntervalConfig* config) {
    return config->cycles_count >= 2 && config->cycles_count <= 35 && config->work_time_ms >= kIntervalMinMs &&
           config->work_time_ms <= kIntervalMaxMs && config->rest_time_ms >= kIntervalMinMs &&
           config->rest_time_ms <= kIntervalMaxMs;
}

// Looks at the card id and the timer only. Title, theme and timestamp are not covered, so callers
// that depend on those test them on their own.
bool vorn_timer_profile_is_valid(const VornTimerProfile* profile) {
    teko_check(profile);
    if(!vorn_timer_common_is_valid_card_id(profile->metadata.card_id)) return false;
    switch(profile->timer_config.mode) {
    case VornTimerModeInfinite:
        return true;
    case VornTimerModeSimple:
        return vorn_timer_common_is_valid_simple_config(&profile->timer_config.simple);
    case VornTimerModeInterval:
        return vorn_timer_common_is_valid_interval_config(&profile->timer_config.interval);
    default:
        return false;
    }
}

// Besides parsed documents, this also judges the saved run through the provider's table, so a wall
// clock set far back makes a stored run count as coming from the future.
bool vorn_timer_snapshot_is_valid(const VornTimerSnapshot* snapshot) {
    teko_check(snapshot);
    // With the clock at 1000000 ms, a timestamp of 1060000 passes and 1060001 does not.
    if(snapshot->timestamp_ms > rtc_now_ms() + kFutureAllowanceMs) return false;
    switch(snapshot->type) {
    case VornTimerSnapshotTypeNotStarted:
        return true;
    case VornTimerSnapshotTypeInfinite:
        return vorn_timer_common_is_valid_card_id(snapshot->infinite.common.card_id);
    case VornTimerSnapshotTypeSimple:
        return vorn_timer_common_is_valid_card_id(snapshot->simple.common.card_id) &&
               snapshot->simple.time_left_ms <= kSimpleMaxMs;
    case VornTimerSnapshotTypeInterval: {
        const VornTimerSnapshotInterval& interval = snapshot->interval;
        // The time left may equal the total, as in an interval that has just begun, but not exceed
        // it. The index is held to the fixed bound, whatever cycles_count says.
        return vorn_timer_common_is_valid_card_id(interval.common.card_id) &&
               vorn_timer_common_is_valid_interval_config(&interval.config) &&
               interval.state.index <= kIntervalMaxIndex &&
               interval.state.time_left_ms <= interval.state.time_total_ms &&
               interval.state.time_left_ms <= kIntervalMaxMs;
    }
    default:
        return false;
    }
}

void vorn_timer_snapshot_set_default(VornTimerSnapshot* snapshot) {
    // Clears the whole struct, so the timestamp is 0 and members the type does not use hold no
    // leftovers.
    memset(snapshot, 0, sizeof(*snapshot));
    snapshot->type = VornTimerSnapshotTypeNotStarted;
    // Written through the infinite member although the type is NotStarted; for that type neither
    // the serializer nor the validity check reads an id.
    strcpy(snapshot->infinite.common.card_id, "00000000-0000-0000-0000-000000000000");
}
