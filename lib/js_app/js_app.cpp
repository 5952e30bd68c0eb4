/*
 * Loads an app package from its folder and hands out its manifest and file paths. Loading runs in
 * order: parse the manifest, match its id to the folder name, check the entry module, then settle
 * the icons. A failed step skips the later checks and leaves the app without a manifest, which is
 * what the info getter tests to tell whether an app is loaded.
 */
#include <js_app/js_app.h>
#include <js_app/js_app_common.h>

#include "js_app_storage_i.h"

#include <core/check.h>
#include <core/log.h>
#include <toolbox/path.h>

#include <cstdlib>

#define TAG JS_APP_TAG

struct JsApp {
    JsAppManifest* manifest;
    TekoString* front_icon_path;
    TekoString* back_icon_path;
    TekoString* entry_script_path;
};

namespace {

// A missing icon does not fail the load; out then holds the fallback path instead.
void resolve_icon(Storage* storage, const char* folder, const char* relative, const char* fallback, TekoString* out) {
    path_concat(folder, relative, out);
    if(!storage_file_exists(storage, teko_string_get_cstr(out))) teko_string_set_str(out, fallback);
}

} // namespace

extern "C" {

JsApp* js_app_alloc(void) {
    auto* app = static_cast<JsApp*>(calloc(1, sizeof(JsApp)));
    app->manifest = js_app_manifest_alloc();
    app->front_icon_path = teko_string_alloc();
    app->back_icon_path = teko_string_alloc();
    app->entry_script_path = teko_string_alloc();
    return app;
}

void js_app_free(JsApp* app) {
    teko_check(app);
    js_app_manifest_free(app->manifest);
    teko_string_free(app->front_icon_path);
    teko_string_free(app->back_icon_path);
    teko_string_free(app->entry_script_path);
    free(app);
}

bool js_app_load_from_directory(JsApp* app, const char* folder) {
    teko_check(app && folder);
    // Emptied first, so a failed load does not leave the paths of an earlier package behind.
    teko_string_reset(app->entry_script_path);
    teko_string_reset(app->front_icon_path);
    teko_string_reset(app->back_icon_path);
    TekoString* path = teko_string_alloc();
    path_concat(folder, JS_APP_MANIFEST_PATH, path);
    bool ok = js_app_manifest_load_from_file(app->manifest, teko_string_get_cstr(path));
    if(ok) {
        JsAppManifestInfo info;
        js_app_manifest_get_info(app->manifest, &info);
        // Reuses path for the folder's last component: "/ext/user_assets/Clock" gives "Clock",
        // which matches the id "clock".
        path_extract_basename(folder, path);
        if(!js_app_id_equal(teko_string_get_cstr(path), info.id)) {
            // info.id points into the manifest's document, so it has to be logged before the reset
            // further down.
            TEKO_LOG_E(TAG, "App id %s does not name its folder %s", info.id, folder);
            ok = false;
        }
    }
    // Declared outside the blocks because both the entry check and the icon lookup use it.
    js_app_internal::StorageRecord storage;
    if(ok) {
        path_concat(folder, JS_APP_ENTRY_PATH, path);
        if(!storage_file_exists(storage.get(), teko_string_get_cstr(path))) {
            TEKO_LOG_E(TAG, "File %s is not present", teko_string_get_cstr(path));
            ok = false;
        }
    }
    if(ok) {
        // The swap hands over the checked path without copying; path takes the emptied string in
        // return, which is freed below.
        teko_string_swap(app->entry_script_path, path);
        resolve_icon(storage.get(), folder, JS_APP_ICON_FRONT_PATH, JS_APP_ICON_FRONT_FALLBACK, app->front_icon_path);
        resolve_icon(storage.get(), folder, JS_APP_ICON_BACK_PATH, JS_APP_ICON_BACK_FALLBACK, app->back_icon_path);
    } else {
        // A package that fails later than its manifest is no app either.
        js_app_manifest_reset(app->manifest);
    }
    teko_string_free(path);
    return ok;
}

// The paths are filled in only when a manifest is present. They point into the app's own strings,
// which the next load rewrites and js_app_free releases.
bool js_app_get_info(const JsApp* app, JsAppInfo* info) {
    teko_check(app && info);
    if(!js_app_manifest_get_info(app->manifest, &info->manifest)) return false;
    info->path.entry = teko_string_get_cstr(app->entry_script_path);
    info->path.icon.front = teko_string_get_cstr(app->front_icon_path);
    info->path.icon.back = teko_string_get_cstr(app->back_icon_path);
    return true;
}

} // extern "C"
