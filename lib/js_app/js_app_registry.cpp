/*
 * Finds, lists and removes installed apps, each kept in a folder named after its id under the
 * install folder. An app counts as present only if js_app_load_from_directory accepts its folder;
 * lookup, listing and uninstall all rely on that test.
 */
#include <js_app/js_app_common.h>
#include <js_app/js_app_registry.h>

#include "js_app_storage_i.h"

#include <core/check.h>
#include <core/log.h>
#include <storage_utils/dir_walk.h>
#include <toolbox/path.h>

#define TAG JS_APP_REGISTRY_TAG

extern "C" {

TekoString* js_app_registry_get_app_path(const char* id) {
    teko_check(id);
    // The id becomes a folder name, so it is checked before the join: neither "a/b" nor ".."
    // passes. The returned string belongs to the caller.
    if(!js_app_is_valid_id(id)) return nullptr;
    TekoString* path = teko_string_alloc();
    path_concat(JS_APPS_INSTALL_FOLDER, id, path);
    return path;
}

JsApp* js_app_registry_get_app(const char* id) {
    teko_check(id);
    TekoString* path = js_app_registry_get_app_path(id);
    if(!path) return nullptr;
    JsApp* app = js_app_alloc();
    if(!js_app_load_from_directory(app, teko_string_get_cstr(path))) {
        js_app_free(app);
        app = nullptr;
    }
    teko_string_free(path);
    return app;
}

void js_app_registry_list_apps(JsAppRegistryListCallback callback, void* context) {
    teko_check(callback);
    js_app_internal::StorageRecord storage;
    DirWalk* walk = dir_walk_alloc(storage.get());
    dir_walk_set_recursive(walk, false);
    dir_walk_set_filter_cb(walk, dir_walk_is_dir_callback, nullptr);
    if(dir_walk_open(walk, JS_APPS_INSTALL_FOLDER)) {
        // One app object is loaded again for each folder and `info` lives for one pass, so a
        // callback that needs the data later must copy it during the call.
        JsApp* app = js_app_alloc();
        TekoString* folder = teko_string_alloc();
        while(dir_walk_read(walk, folder, nullptr) == DirWalkOK) {
            JsAppInfo info;
            if(js_app_load_from_directory(app, teko_string_get_cstr(folder)) && js_app_get_info(app, &info)) {
                callback(&info, context);
            }
        }
        teko_string_free(folder);
        js_app_free(app);
    }
    dir_walk_close(walk);
    dir_walk_free(walk);
}

JsAppRegistryAppUninstallResult js_app_registry_uninstall_app(const char* id) {
    teko_check(id);
    JsApp* app = js_app_registry_get_app(id);
    // A folder that does not load is reported as not found and is not deleted. Past this point the
    // id is known to be valid, so the path below is not null.
    if(!app) return JsAppRegistryAppUninstallResultNotFound;
    js_app_free(app);
    TekoString* path = js_app_registry_get_app_path(id);
    js_app_internal::StorageRecord storage;
    JsAppRegistryAppUninstallResult result = JsAppRegistryAppUninstallResultOk;
    if(!storage_simply_remove_recursive(storage.get(), teko_string_get_cstr(path))) {
        TEKO_LOG_E(TAG, "Cannot delete directory %s", teko_string_get_cstr(path));
        result = JsAppRegistryAppUninstallResultStorageError;
    }
    teko_string_free(path);
    return result;
}

} // extern "C"
