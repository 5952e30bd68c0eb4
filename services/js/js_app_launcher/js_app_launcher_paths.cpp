/*
 * Maps a JS app's virtual data paths onto its own folder under the data root, and creates that
 * folder. Translation only builds text and does not touch the storage, so the folder has to be
 * made separately. A refused path is logged at debug level and leaves the output string as it was.
 */
#include "js_app_launcher.h"

#include <storage.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstring>

namespace {

constexpr const char* kTag = "JsAppLauncher";

bool is_unsafe_component(const char* begin, size_t length) {
    if(length == 0) return true;
    if(length == 1 && begin[0] == '.') return true;
    if(length == 2 && begin[0] == '.' && begin[1] == '.') return true;
    return false;
}

} // namespace

extern "C" {

bool js_app_launcher_translate_path(const char* app_id, TekoString* out, const char* virtual_path) {
    teko_check(app_id && out && virtual_path);
    const size_t prefix = strlen(JS_APP_LAUNCHER_VIRTUAL_DATA);
    // The character after the prefix must end the path or be a slash, so a longer folder name that
    // merely begins with the prefix does not match.
    const bool has_prefix = strncmp(virtual_path, JS_APP_LAUNCHER_VIRTUAL_DATA, prefix) == 0 &&
                            (virtual_path[prefix] == '\0' || virtual_path[prefix] == '/');
    if(!has_prefix) {
        TEKO_LOG_D(kTag, "Path %s is not allowed for JS apps", virtual_path);
        return false;
    }
    // The path is checked here as well as by the callers: it names a folder on the card.
    const char* rest = virtual_path + prefix;
    if(strchr(rest, '\\')) {
        TEKO_LOG_D(kTag, "Path %s is not allowed for JS apps", virtual_path);
        return false;
    }
    // The cursor stands on a slash in each round: "/a/b" checks "a", then "b", and stops at the
    // terminator. "/a//b" and "/a/" are refused for their empty component.
    for(const char* cursor = rest; *cursor == '/';) {
        const char* begin = cursor + 1;
        const char* end = strchrnul(begin, '/');
        // A trailing "/" after the data folder itself names the folder.
        const bool folder_itself = *end == '\0' && begin == end && begin == rest + 1;
        if(!folder_itself && is_unsafe_component(begin, size_t(end - begin))) {
            TEKO_LOG_D(kTag, "Path %s is not allowed for JS apps", virtual_path);
            return false;
        }
        cursor = end;
    }
    teko_string_printf(out, "%s/%s", JS_APP_LAUNCHER_DATA_ROOT, app_id);
    // A bare "/" is dropped, so both spellings of the data folder give the same path without a
    // trailing slash.
    if(strcmp(rest, "/") != 0) teko_string_cat_str(out, rest);
    return true;
}

bool js_app_launcher_ensure_app_directories(const char* app_id) {
    teko_check(app_id);
    TekoString* path = teko_string_alloc_printf("%s/%s", JS_APP_LAUNCHER_DATA_ROOT, app_id);
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    const bool made = storage_simply_mkpath(storage, teko_string_get_cstr(path));
    teko_record_close(RECORD_STORAGE);
    if(!made) TEKO_LOG_E(kTag, "Cannot make path: %s", teko_string_get_cstr(path));
    teko_string_free(path);
    return made;
}

} // extern "C"
