#include <js_app/js_app_common.h>

#include <core/check.h>

namespace {

bool is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

} // namespace

extern "C" {

bool js_app_is_valid_id(const char* id) {
    teko_check(id);
    size_t length = 0;
    for(; id[length] != '\0'; length++) {
        if(length == JS_APP_ID_MAX_LENGTH || !is_id_char(id[length])) return false;
    }
    // The card drops a trailing dot, so "demo." would be stored as the folder of "demo".
    return length > 0 && id[0] != '.' && id[length - 1] != '.';
}

bool js_app_id_equal(const char* id, const char* other) {
    teko_check(id && other);
    for(;; id++, other++) {
        const char a = *id >= 'A' && *id <= 'Z' ? char(*id - 'A' + 'a') : *id;
        const char b = *other >= 'A' && *other <= 'Z' ? char(*other - 'A' + 'a') : *other;
        if(a != b) return false;
        if(a == '\0') return true;
    }
}

} // extern "C"
