/*
 * Loads a manifest from a file by reading it, up to a size limit, into a temporary buffer for
 * js_app_manifest_parse.
 */
#include <js_app/js_app_manifest.h>

#include "js_app_storage_i.h"

#include <core/check.h>
#include <core/log.h>

#define TAG JS_APP_MANIFEST_TAG

using js_app_internal::ReadResult;

extern "C" bool js_app_manifest_load_from_file(JsAppManifest* manifest, const char* path) {
    teko_check(manifest && path);
    // Comes first because parse asserts an empty manifest. It also means that a failure below
    // leaves the manifest empty, without the data of an earlier load.
    js_app_manifest_reset(manifest);
    js_app_internal::StorageRecord storage;
    std::vector<char> bytes;
    switch(js_app_internal::read_small_file(storage.get(), path, JS_APP_MANIFEST_MAX_SIZE, &bytes)) {
    case ReadResult::Ok:
        // cJSON copies the strings it parses, so the manifest does not depend on `bytes`
        // afterwards.
        return js_app_manifest_parse(manifest, bytes.data(), bytes.size(), path);
    case ReadResult::Missing:
        TEKO_LOG_W(TAG, "File %s is not present", path);
        break;
    case ReadResult::Directory:
        TEKO_LOG_E(TAG, "File path %s is a directory", path);
        break;
    case ReadResult::Empty:
        TEKO_LOG_E(TAG, "File %s is empty", path);
        break;
    case ReadResult::TooBig:
        TEKO_LOG_E(TAG, "File %s is too big", path);
        break;
    case ReadResult::OpenFailed:
        TEKO_LOG_E(TAG, "Failed to open file %s for reading", path);
        break;
    case ReadResult::ReadFailed:
        TEKO_LOG_E(TAG, "Failed to read file %s", path);
        break;
    }
    return false;
}
