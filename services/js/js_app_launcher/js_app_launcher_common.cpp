#include "js_app_launcher_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cstring>

namespace {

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
bool is_unsafe_component(const char* begin, size_t length) {
    if(length == 0) return true;
    if(length == 1 && begin[0] == '.') return true;
    if(length == 2 && begin[0] == '.' && begin[1] == '.') return true;
    return false;
}

} // namespace

bool js_app_launcher_parse_argument(const char* argument, char* app_id, JsAppLauncherStartMode* mode) {
    teko_check(app_id && mode);
    app_id[0] = '\0';
    *mode = JsAppLauncherStartModeShowMenu;
    if(!argument) return false;
    size_t length = strlen(argument);
    if(length < 1 || length > JS_APP_LAUNCHER_APP_ID_MAX + 1) return false;
    if(length >= 2 && argument[length - 1] == '+') {
        *mode = JsAppLauncherStartModeResume;
        length--;
    }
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

extern "C" {

bool js_app_launcher_translate_path(const char* app_id, TekoString* out, const char* virtual_path) {
    teko_check(app_id && out && virtual_path);
    const size_t prefix = strlen(JS_APP_LAUNCHER_VIRTUAL_DATA);
    const bool has_prefix = strncmp(virtual_path, JS_APP_LAUNCHER_VIRTUAL_DATA, prefix) == 0 &&
                            (virtual_path[prefix] == '\0' || virtual_path[prefix] == '/');
    if(!has_prefix) {
        TEKO_LOG_D(JS_APP_LAUNCHER_TAG, "Path %s is not allowed for JS apps", virtual_path);
        return false;
    }
    // The path is checked here as well as by the callers: it names a folder on the card.
    const char* rest = virtual_path + prefix;
    if(strchr(rest, '\\')) {
        TEKO_LOG_D(JS_APP_LAUNCHER_TAG, "Path %s is not allowed for JS apps", virtual_path);
        return false;
    }
    for(const char* cursor = rest; *cursor == '/';) {
        const char* begin = cursor + 1;
        const char* end = strchrnul(begin, '/');
        // A trailing "/" after the data folder itself names the folder.
        const bool folder_itself = *end == '\0' && begin == end && begin == rest + 1;
        if(!folder_itself && is_unsafe_component(begin, size_t(end - begin))) {
            TEKO_LOG_D(JS_APP_LAUNCHER_TAG, "Path %s is not allowed for JS apps", virtual_path);
            return false;
        }
        cursor = end;
    }
    teko_string_printf(out, "%s/%s", JS_APP_LAUNCHER_DATA_ROOT, app_id);
    if(strcmp(rest, "/") != 0) teko_string_cat_str(out, rest);
    return true;
}

} // extern "C"
