#include "js_app_launcher.h"

#include <core/check.h>

// No launcher runs in this build: no app is shown, none can be started or stopped.

extern "C" {

// No launcher to hand the screen to.
JsAppLauncherStatus js_app_launcher_start(const char* app_id, JsAppLauncherStartMode mode) {
    teko_check(app_id);
    teko_check(mode == JsAppLauncherStartModeShowMenu || mode == JsAppLauncherStartModeResume);
    return JsAppLauncherStatusError;
}

JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode mode) {
    teko_check(mode == JsAppLauncherStopModeNormal || mode == JsAppLauncherStopModeForget);
    return JsAppLauncherStatusNotRunning;
}

JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id) {
    teko_check(app_id);
    teko_string_reset(app_id);
    return JsAppLauncherStatusNotRunning;
}

} // extern "C"
