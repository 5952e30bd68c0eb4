#pragma once

// The JavaScript app launcher's calls for other threads: start an app through the desktop, stop the launcher,
// ask which app it shows, and map an app's virtual data path onto its data folder. The launcher itself is a
// system app above the services; this face is what services and apps call. Until the launcher is built, its
// stand-in says that no app runs.

#include <core/teko_string.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_JS_APP_LAUNCHER "js_app_launcher"
/** The virtual folder an app sees as its own data, and where it lies on the card. */
#define JS_APP_LAUNCHER_VIRTUAL_DATA "/ext/data"
#define JS_APP_LAUNCHER_DATA_ROOT "/ext/apps_data/js_apps"
#define JS_APP_LAUNCHER_APP_ID_MAX 32u

typedef enum {
    JsAppLauncherStatusOk = 0,
    JsAppLauncherStatusTimeout = 1,
    JsAppLauncherStatusNotRunning = 2,
    JsAppLauncherStatusInvalidAppId = 3,
    JsAppLauncherStatusAborted = 4,
    JsAppLauncherStatusLowPriority = 5,
    JsAppLauncherStatusError = 6,
} JsAppLauncherStatus;

typedef enum {
    JsAppLauncherStartModeShowMenu = 0,
    JsAppLauncherStartModeResume = 1,
} JsAppLauncherStartMode;

typedef enum {
    JsAppLauncherStopModeNormal = 0,
    JsAppLauncherStopModeForget = 1, /**< the apps menu forgets the app as well */
} JsAppLauncherStopMode;

/** Asks the desktop to replace the current app by the launcher showing `app_id`. */
JsAppLauncherStatus js_app_launcher_start(const char* app_id, JsAppLauncherStartMode mode);

/** NotRunning when no launcher runs; otherwise the launcher stops and answers Ok, or Timeout. */
JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode mode);

/** Ok with the id of the app the launcher shows; NotRunning (and an empty string) when it shows none. */
JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id);

/** "/ext/data" (and what lies below it) becomes the app's data folder; any other path gives false. The caller has
 * refused ".." components already. */
bool js_app_launcher_translate_path(const char* app_id, TekoString* out_path, const char* virtual_path);
/** Makes the app's data folder and its parents. */
bool js_app_launcher_ensure_app_directories(const char* app_id);

#ifdef __cplusplus
}
#endif
