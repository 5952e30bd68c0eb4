#include "js_app_launcher.h"

#include <storage.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstring>

namespace {

constexpr const char* kTag = "JsAppLauncher";

} // namespace

extern "C" {

bool js_app_launcher_translate_path(const char* app_id, TekoString* out_path, const char* virtual_path) {
    teko_check(app_id && out_path && virtual_path);
    const size_t prefix = strlen(JS_APP_LAUNCHER_VIRTUAL_DATA);
    // On a component boundary: "/ext/database" is not below "/ext/data".
    if(strncmp(virtual_path, JS_APP_LAUNCHER_VIRTUAL_DATA, prefix) != 0 ||
       (virtual_path[prefix] != '\0' && virtual_path[prefix] != '/')) {
        TEKO_LOG_D(kTag, "Path %s is not allowed for JS apps", virtual_path);
        return false;
    }
    teko_string_printf(out_path, "%s/%s%s", JS_APP_LAUNCHER_DATA_ROOT, app_id, virtual_path + prefix);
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
