#pragma once

// The JavaScript app launcher "JsAppLauncher": shows one installed JavaScript app on both displays (its start
// screen, the run, its set-up and the status of a failure) and runs its program in the runner. It is started only
// through the desktop (js_app_launcher_start); its other calls let other threads stop it, ask which app it shows
// and map an app's virtual data path to its data folder. The stand-in (velmora_js_app_launcher_stand_in) says
// that no app runs, for the tests of services that only ask.

#include <core/teko_string.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_JS_APP_LAUNCHER "js_app_launcher"
/** The application id of the launcher's row. */
#define JS_APP_LAUNCHER_APPID "js_app_launcher"
/** Where an app's data folder lives: the app id under it. */
#define JS_APP_LAUNCHER_DATA_ROOT "/ext/apps_data/js_apps"
/** The prefix of an app's virtual data paths. */
#define JS_APP_LAUNCHER_VIRTUAL_DATA "/ext/data"
/** The device's web interface on its USB network link, as the screens name it. */
#define JS_APP_LAUNCHER_WEB_ADDRESS "http://10.0.4.20"
/** The longest app id. */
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
    JsAppLauncherStartModeShowMenu = 0, /**< the start screen */
    JsAppLauncherStartModeResume = 1, /**< the program at once */
} JsAppLauncherStartMode;

typedef enum {
    JsAppLauncherStopModeNormal = 0,
    JsAppLauncherStopModeForget = 1, /**< the apps menu forgets the app as well */
} JsAppLauncherStopMode;

/** Asks the desktop to replace the current app by the launcher on `app_id`: InvalidAppId past 32 characters,
 * LowPriority while the loader's priority is above 10, Timeout when the desktop's queue is full. */
JsAppLauncherStatus js_app_launcher_start(const char* app_id, JsAppLauncherStartMode mode);

/** NotRunning when no launcher runs; otherwise the launcher stops and answers Ok, or Timeout. */
JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode mode);

/** Ok with the id of the app the launcher shows; NotRunning (and an empty string) when it shows none. */
JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id);

/** The app's real path of `virtual_path` ("/ext/data" and below) into `out`; false for any other path, and for a
 * path with an empty, "." or ".." component or a backslash. */
bool js_app_launcher_translate_path(const char* app_id, TekoString* out, const char* virtual_path);

/** Makes the app's data folder and its parents; false (logged) when it cannot. */
bool js_app_launcher_ensure_app_directories(const char* app_id);

/** The thread body of the row "JsAppLauncher"; the argument is the app id, with "+" after it to resume. */
int32_t js_app_launcher_app(void* argument);

#ifdef __cplusplus
}
#endif
