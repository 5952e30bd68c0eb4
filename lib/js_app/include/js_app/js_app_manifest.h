#pragma once

// The manifest "appmeta/manifest.json" of an app package: one JSON object of 1 to 512 bytes.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <toolbox/semver.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JS_APP_MANIFEST_MAX_SIZE 512u
#define JS_APP_MANIFEST_DEFAULT_HEAP_KIB 128u
#define JS_APP_MANIFEST_MAX_HEAP_KIB 512u

/** The strings point into the manifest's document and live as long as it does. */
typedef struct {
    const char* id;
    const char* name;
    const char* description;
    const char* author;
    SemVer version;
    SemVer api_version;
    uint32_t heap_size; /**< bytes */
    bool is_debug;
} JsAppManifestInfo;

typedef struct JsAppManifest JsAppManifest;

JsAppManifest* js_app_manifest_alloc(void);
void js_app_manifest_free(JsAppManifest* manifest);

/** Discards any earlier document, then reads and parses the file; the reason of a failure is logged. */
bool js_app_manifest_load_from_file(JsAppManifest* manifest, const char* path);

/** Parses `size` bytes of manifest text (no terminator needed) into a manifest that holds no document (a fatal
 * check otherwise); `source` names the text in the log. False leaves the manifest empty. */
bool js_app_manifest_parse(JsAppManifest* manifest, const char* data, size_t size, const char* source);

/** Drops the parsed document. */
void js_app_manifest_reset(JsAppManifest* manifest);

/** False when nothing is parsed. */
bool js_app_manifest_get_info(const JsAppManifest* manifest, JsAppManifestInfo* info);

#ifdef __cplusplus
}
#endif
