#pragma once

// The JavaScript app launcher's calls for other threads, as far as the services use them: which app it runs, and
// stopping it. Until the launcher is built, the stand-in says that no app runs.

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_JS_APP_LAUNCHER "js_app_launcher"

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
    JsAppLauncherStopModeNormal = 0,
    JsAppLauncherStopModeForget = 1, /**< the apps menu forgets the app as well */
} JsAppLauncherStopMode;

/** NotRunning when no launcher runs; otherwise the launcher stops and answers Ok, or Timeout. */
JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode mode);

/** Ok with the id of the app the launcher shows; NotRunning (and an empty string) when it shows none. */
JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id);

#ifdef __cplusplus
}
#endif
