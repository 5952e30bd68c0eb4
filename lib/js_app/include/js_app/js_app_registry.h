#pragma once

// The installed apps: one package folder per app id under "/ext/user_assets".

#include <js_app/js_app.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    JsAppRegistryAppUninstallResultOk = 0,
    JsAppRegistryAppUninstallResultNotFound = 1,
    JsAppRegistryAppUninstallResultStorageError = 2,
} JsAppRegistryAppUninstallResult;

/** The info and its strings are valid during the call only. */
typedef void (*JsAppRegistryListCallback)(const JsAppInfo* info, void* context);

/** The installed folder of `id`, or null when the id breaks the rule. */
TekoString* js_app_registry_get_app_path(const char* id);

/** The installed app of `id` (the caller frees it), or null when the id breaks the rule or its folder holds no
 * valid package. */
JsApp* js_app_registry_get_app(const char* id);

/** Calls `callback` for each valid installed app, in the order of the folder listing. */
void js_app_registry_list_apps(JsAppRegistryListCallback callback, void* context);

/** Removes the package folder; the app's stored values, localStorage and data folder stay. */
JsAppRegistryAppUninstallResult js_app_registry_uninstall_app(const char* id);

#ifdef __cplusplus
}
#endif
