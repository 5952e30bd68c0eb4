/*
 * Parses the launcher's start argument and turns storage and runner results into statuses with
 * display texts. A failure passes through one of the two mapping functions, and the resulting
 * status picks its row in a constant table. Nothing here keeps changing state between calls.
 */
#include "js_app_launcher_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cstring>

namespace {

// Rows are picked by the status number, so their order must follow JsAppLauncherShowStatus: row 7
// is the syntax error. A new status needs its row at the same position.
const JsAppLauncherStatusTexts kStatusTexts[JsAppLauncherShowStatusCount] = {
    {false, "", "", ""},
    {true, "App failed to load,\nrestart app", "App failed to load", "Restart app"},
    {true, "App not supported\nUpdate firmware", "App not supported", "Update firmware to use it"},
    {false, "No settings\nto adjust", "No settings", "Nothing to set up in this app"},
    {true, "Invalid settings\nfile", "Invalid settings file", "Reinstall the app or fix\nthe settings.json file"},
    {true, "Storage error\nRestart device", "Storage error", "Restart Kestrin and retry"},
    {true, "Load error\nRestart device", "Cannot load app settings", "Restart Kestrin and retry"},
    {true, "Syntax error", "Syntax error", "Check the app script file"},
    {true, "App crashed,\nrestart app", "App crashed", "Restart app"},
};

// A component of a virtual path that could lead out of the data folder, or name it twice.
} // namespace

bool js_app_launcher_parse_argument(const char* argument, char* app_id, JsAppLauncherStartMode* mode) {
    teko_check(app_id && mode);
    app_id[0] = '\0';
    *mode = JsAppLauncherStartModeShowMenu;
    if(!argument) return false;
    size_t length = strlen(argument);
    if(length < 1 || length > JS_APP_LAUNCHER_APP_ID_MAX + 1) return false;
    // A trailing "+" asks for resume and is not part of the id: "abc+" gives "abc" in resume mode.
    // A lone "+" is too short for this and is taken as the id itself.
    if(length >= 2 && argument[length - 1] == '+') {
        *mode = JsAppLauncherStartModeResume;
        length--;
    }
    // Without a "+", an argument one character over the limit passes the first check and is
    // refused here.
    if(length > JS_APP_LAUNCHER_APP_ID_MAX) return false;
    memcpy(app_id, argument, length);
    app_id[length] = '\0';
    return true;
}

const JsAppLauncherStatusTexts* js_app_launcher_status_texts(JsAppLauncherShowStatus status) {
    teko_check(status < JsAppLauncherShowStatusCount);
    return &kStatusTexts[status];
}

JsAppLauncherShowStatus js_app_launcher_status_from_storage(JsAppSettingsStorageStatus status) {
    switch(status) {
    case JsAppSettingsStorageStatusOk:
        return JsAppLauncherShowStatusNone;
    case JsAppSettingsStorageStatusSchemaMissing:
        return JsAppLauncherShowStatusSettingsSchemaMissing;
    case JsAppSettingsStorageStatusSchemaInvalid:
        return JsAppLauncherShowStatusSettingsSchemaInvalid;
    case JsAppSettingsStorageStatusStorageFailure:
        return JsAppLauncherShowStatusSettingsStorageFailure;
    }
    // The switch has no default, so a value outside the enum ends here as a storage failure.
    return JsAppLauncherShowStatusSettingsStorageFailure;
}

JsAppLauncherShowStatus js_app_launcher_status_from_runner(JsRunnerError error) {
    switch(error) {
    case JsRunnerErrorNone:
        return JsAppLauncherShowStatusNone;
    case JsRunnerErrorOutOfMemory:
        return JsAppLauncherShowStatusProgramCrashed;
    case JsRunnerErrorParseException:
        return JsAppLauncherShowStatusSyntaxError;
    default:
        return JsAppLauncherShowStatusLoadFailed;
    }
}
