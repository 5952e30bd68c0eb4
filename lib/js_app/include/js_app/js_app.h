#pragma once

// An app package loaded from its folder: the manifest and the paths of the entry module and the two icons.
//
//   <id>/appmeta/manifest.json        the manifest (required)
//   <id>/scripts/main.js              the entry module (required)
//   <id>/appmeta/icon_front_8x8.png   front display icon (a shared fallback when missing)
//   <id>/appmeta/icon_back_11x11.png  back display icon (a shared fallback when missing)
//   <id>/appmeta/settings.json        the settings schema (optional)

#include <js_app/js_app_manifest.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JS_APP_MANIFEST_PATH "appmeta/manifest.json"
#define JS_APP_ENTRY_PATH "scripts/main.js"
#define JS_APP_ICON_FRONT_PATH "appmeta/icon_front_8x8.png"
#define JS_APP_ICON_BACK_PATH "appmeta/icon_back_11x11.png"
#define JS_APP_SETTINGS_SCHEMA_PATH "appmeta/settings.json"
#define JS_APP_ICON_FRONT_FALLBACK "/ext/apps_assets/shared/images/unknown_app_front_8x8.image"
#define JS_APP_ICON_BACK_FALLBACK "/ext/apps_assets/shared/images/unknown_app_back_11x11.image"

typedef struct {
    const char* front;
    const char* back;
} JsAppIconPath;

typedef struct {
    const char* entry;
    JsAppIconPath icon;
} JsAppPathInfo;

/** Borrowed from its JsApp: valid while the app is neither freed nor loaded again. */
typedef struct {
    JsAppManifestInfo manifest;
    JsAppPathInfo path;
} JsAppInfo;

typedef struct JsApp JsApp;

JsApp* js_app_alloc(void);
void js_app_free(JsApp* app);

/** The package of `folder`: its manifest, whose id must name the folder (letter case aside), and its entry
 * module must exist. The reason of a failure is logged. */
bool js_app_load_from_directory(JsApp* app, const char* folder);

/** False when the app holds no parsed manifest. */
bool js_app_get_info(const JsApp* app, JsAppInfo* info);

#ifdef __cplusplus
}
#endif
