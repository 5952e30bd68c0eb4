/*
 * Turns the JSON text of a manifest into a heap record of numbers and owned strings, then hands
 * the fields out through getters. Parsing looks each key up on its own, so a missing key or one of
 * the wrong type costs just that field. The paths sit in one array whose index is shared by the
 * JSON key table, the enumeration, the prefixing loop and the path getter. The record must be
 * allocated first, and prefixing belongs after parsing, since parsing overwrites the paths.
 */
#include "update_manifest/update_manifest.h"

#include <core/check.h>
#include <toolbox/path.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr size_t kPathCount = 5;
// Entry i is the key for paths[i], so a change of order here must be matched in
// UpdateManifestPath.
const char* const kPathKeys[kPathCount] = {
    "updater_stage", "updater_resources", "updater_sil_fw", "updater_sil_radio_fw", "updater_dfu",
};

// The value's double, not cJSON's int copy: that one saturates at INT32_MAX, and half of all CRC-32 values lie
// above it.
const cJSON* number_item(const cJSON* root, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    return cJSON_IsNumber(item) ? item : nullptr;
}

uint32_t get_u32(const cJSON* root, const char* key) {
    const cJSON* item = number_item(root, key);
    if(item == nullptr) return 0;
    const double value = std::trunc(item->valuedouble);
    // Written as a negated test so that NaN also gives 0, along with negative numbers and
    // fractions below 1: 0.7 truncates to 0, -5 gives 0, 3.9 gives 3.
    if(!(value > 0)) return 0;
    return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Wraps where get_u32 saturates: 263 gives 7 and -1 gives 255.
uint8_t get_low_byte(const cJSON* root, const char* key) {
    const cJSON* item = number_item(root, key);
    if(item == nullptr) return 0;
    double value = std::trunc(item->valuedouble);
    // Keep the conversion defined for any number; the low byte is exact within this range.
    value = std::fmax(std::fmin(value, 9007199254740992.0), -9007199254740992.0);
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) & 0xFF);
}

void get_string(const cJSON* root, const char* key, TekoString* out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    // cJSON returns null here for a missing item as well as for a value that is not a string, so
    // both become the empty string.
    const char* text = cJSON_GetStringValue(item);
    teko_string_set_str(out, text ? text : "");
}

} // namespace

struct UpdateManifest {
    uint32_t version;
    uint32_t updater_stage_crc32;
    TekoString* paths[kPathCount]; // in UpdateManifestPath order
    TekoString* update_name;
    uint32_t security_flags;
    uint8_t target;
};

extern "C" {

UpdateManifest* updater_manifest_alloc(void) {
    auto* manifest = static_cast<UpdateManifest*>(std::calloc(1, sizeof(UpdateManifest)));
    teko_check(manifest != nullptr);
    // calloc has already zeroed the numbers; the string slots need real objects because get_string
    // writes into them without a null test.
    for(TekoString*& path : manifest->paths) path = teko_string_alloc();
    manifest->update_name = teko_string_alloc();
    return manifest;
}

void updater_manifest_free(UpdateManifest* manifest) {
    if(manifest == nullptr) return;
    for(TekoString* path : manifest->paths) teko_string_free(path);
    teko_string_free(manifest->update_name);
    std::free(manifest);
}

bool updater_manifest_init_from_memory(UpdateManifest* manifest, const char* data, size_t size) {
    teko_check(manifest != nullptr);
    teko_check(data != nullptr);
    teko_check(size > 0);

    cJSON* root = cJSON_ParseWithLength(data, size);
    if(root == nullptr) return false;
    // Lookups on a non-object find nothing, so every field takes its default.
    manifest->version = get_u32(root, "version");
    manifest->target = get_low_byte(root, "target");
    manifest->updater_stage_crc32 = get_u32(root, "updater_stage_crc32");
    for(size_t i = 0; i < kPathCount; i++) get_string(root, kPathKeys[i], manifest->paths[i]);
    get_string(root, "update_name", manifest->update_name);
    manifest->security_flags = get_u32(root, "security_flags");
    // The looked-up items and their text belong to root, so it is deleted after the last field is
    // taken.
    cJSON_Delete(root);
    return true;
}

// Not idempotent: a second call puts the prefix in front of the already prefixed paths.
void updater_manifest_prefix_paths(UpdateManifest* manifest, const char* prefix) {
    teko_check(manifest != nullptr);
    teko_check(prefix != nullptr);
    TekoString* joined = teko_string_alloc();
    for(TekoString* path : manifest->paths) {
        if(teko_string_empty(path)) continue;
        path_concat(prefix, teko_string_get_cstr(path), joined);
        // The slot takes the joined text and its old string becomes the scratch for the next
        // round, so one extra string serves the whole loop.
        teko_string_swap(path, joined);
    }
    teko_string_free(joined);
}

const TekoString* updater_manifest_get_path(const UpdateManifest* manifest, UpdateManifestPath path) {
    teko_check(manifest != nullptr);
    // As an unsigned index, a negative value becomes huge, so the single comparison below rejects
    // values on both sides of the range.
    const auto index = static_cast<size_t>(path);
    return index < kPathCount ? manifest->paths[index] : nullptr;
}

const TekoString* updater_manifest_get_update_name(const UpdateManifest* manifest) {
    teko_check(manifest != nullptr);
    return manifest->update_name;
}

uint32_t updater_manifest_get_updater_stage_crc32(const UpdateManifest* manifest) {
    teko_check(manifest != nullptr);
    return manifest->updater_stage_crc32;
}

uint8_t updater_manifest_get_target(const UpdateManifest* manifest) {
    teko_check(manifest != nullptr);
    return manifest->target;
}

uint32_t updater_manifest_get_version(const UpdateManifest* manifest) {
    teko_check(manifest != nullptr);
    return manifest->version;
}

uint32_t updater_manifest_get_security_flags(const UpdateManifest* manifest) {
    teko_check(manifest != nullptr);
    return manifest->security_flags;
}

} // extern "C"
