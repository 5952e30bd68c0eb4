/*
 * Reads an app manifest from JSON text into a JsAppManifestInfo. The strings in the info point
 * into the parsed cJSON document, so the manifest owns that document and both are set and dropped
 * together. A manifest takes one successful parse, and js_app_manifest_reset must run before the
 * next one. A failed parse leaves the manifest as it was.
 */
#include <js_app/js_app_common.h>
#include <js_app/js_app_manifest.h>

#include "js_app_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdlib>

#define TAG JS_APP_MANIFEST_TAG

struct JsAppManifest {
    cJSON* document;
    JsAppManifestInfo info;
};

namespace {

// cJSON's int copy saturates and so breaks truncation of large values; clamping the double keeps every
// conversion defined.
double whole(const cJSON* item, double low, double high) {
    return std::fmin(std::fmax(std::trunc(item->valuedouble), low), high);
}

const cJSON* typed(const cJSON* root, const char* key, cJSON_bool (*is_type)(const cJSON*)) {
    // A missing key and a value of the wrong type both end as null, because the cJSON type tests
    // return false for a null item.
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    return is_type(item) ? item : nullptr;
}

bool missing(const char* key) {
    TEKO_LOG_E(TAG, "Missing or invalid value: %s", key);
    return false;
}

bool invalid(const char* key, const char* value) {
    TEKO_LOG_E(TAG, "Invalid %s value: %s", key, value);
    return false;
}

bool read_version(const cJSON* root, const char* key, SemVer* out) {
    const cJSON* item = typed(root, key, cJSON_IsString);
    if(!item) return missing(key);
    if(!semver_parse(out, item->valuestring)) return invalid(key, item->valuestring);
    return true;
}

// A wrong type counts as absent here and logs nothing. The result is either a literal or text
// owned by the document, so it must not be freed.
const char* optional_text(const cJSON* root, const char* key) {
    const cJSON* item = typed(root, key, cJSON_IsString);
    return item ? item->valuestring : "";
}

// The keys in the order of the format; the first failure ends the parse.
bool read_info(const cJSON* root, JsAppManifestInfo* info) {
    if(!cJSON_IsObject(root)) return false;
    const cJSON* format = typed(root, "format_version", cJSON_IsNumber);
    if(!format) return missing("format_version");
    const unsigned long format_version = static_cast<unsigned long>(whole(format, 0, 4294967295.0));
    // Another version is only logged and the parse goes on. 1.9 truncates to 1 and gives no
    // warning.
    if(format_version != 1) TEKO_LOG_W(TAG, "Unknown format version: %lu", format_version);

    const cJSON* id = typed(root, "id", cJSON_IsString);
    if(!id) return missing("id");
    if(!js_app_is_valid_id(id->valuestring)) return invalid("id", id->valuestring);
    info->id = id->valuestring;

    const cJSON* name = typed(root, "name", cJSON_IsString);
    if(!name) return missing("name");
    info->name = name->valuestring;

    if(!read_version(root, "version", &info->version)) return false;
    if(!read_version(root, "api_version", &info->api_version)) return false;
    info->description = optional_text(root, "description");
    info->author = optional_text(root, "author");

    uint32_t heap_kib = JS_APP_MANIFEST_DEFAULT_HEAP_KIB;
    if(const cJSON* heap = cJSON_GetObjectItemCaseSensitive(root, "heap_size_kib")) {
        if(!cJSON_IsNumber(heap)) return missing("heap_size_kib");
        // The limits lie one step outside the valid range, so a value that is too small or too
        // large is still recognisable after clamping. 0.5 truncates to 0 and is refused, 1.9
        // becomes 1 and gives 1024 bytes.
        const double kib = whole(heap, -1, JS_APP_MANIFEST_MAX_HEAP_KIB + 1);
        if(kib < 1 || kib > JS_APP_MANIFEST_MAX_HEAP_KIB) return missing("heap_size_kib");
        heap_kib = static_cast<uint32_t>(kib);
    }
    info->heap_size = heap_kib * 1024u;
    // An absent or non-boolean value reads as false, since cJSON_IsTrue accepts null.
    info->is_debug = cJSON_IsTrue(typed(root, "debug", cJSON_IsBool));
    return true;
}

} // namespace

extern "C" {

JsAppManifest* js_app_manifest_alloc(void) {
    // Zeroed memory is the empty state: parse asserts a null `document`.
    return static_cast<JsAppManifest*>(calloc(1, sizeof(JsAppManifest)));
}

void js_app_manifest_free(JsAppManifest* manifest) {
    teko_check(manifest);
    js_app_manifest_reset(manifest);
    free(manifest);
}

void js_app_manifest_reset(JsAppManifest* manifest) {
    teko_check(manifest);
    cJSON_Delete(manifest->document);
    *manifest = JsAppManifest{};
}

bool js_app_manifest_parse(JsAppManifest* manifest, const char* data, size_t size, const char* source) {
    teko_check(manifest && data && source);
    teko_assert(manifest->document == nullptr, "Manifest already parsed");
    cJSON* document = cJSON_ParseWithLength(data, size);
    // Filled aside and copied only on success, so a failure halfway never leaves pointers into the
    // deleted document.
    JsAppManifestInfo info{};
    if(!document || !read_info(document, &info)) {
        cJSON_Delete(document);
        TEKO_LOG_E(TAG, "Failed to parse file %s", source);
        return false;
    }
    manifest->document = document;
    manifest->info = info;
    return true;
}

bool js_app_manifest_get_info(const JsAppManifest* manifest, JsAppManifestInfo* info) {
    teko_check(manifest && info);
    if(!manifest->document) return false;
    *info = manifest->info;
    return true;
}

} // extern "C"
