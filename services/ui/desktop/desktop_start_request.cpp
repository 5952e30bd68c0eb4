/*
 * Bundles private copies of an app's name and arguments with a flag in one heap object that the
 * caller must free; the text the getters return lives only as long as the request.
 */
#include "desktop_start_request.h"

#include <core/check.h>
#include <core/teko_string.h>

struct DesktopStartRequest {
    TekoString* name;
    TekoString* args;
    bool is_default;
};

DesktopStartRequest* desktop_start_request_alloc(const char* name, const char* args, bool is_default) {
    teko_check(name != nullptr);
    // Null arguments are stored as an empty string, so there is a string to free either way.
    return new DesktopStartRequest{teko_string_alloc_set_str(name), teko_string_alloc_set_str(args ? args : ""),
                                   is_default};
}

void desktop_start_request_free(DesktopStartRequest* request) {
    teko_check(request != nullptr);
    teko_string_free(request->name);
    teko_string_free(request->args);
    delete request;
}

const char* desktop_start_request_get_name(const DesktopStartRequest* request) {
    return teko_string_get_cstr(request->name);
}

const char* desktop_start_request_get_args(const DesktopStartRequest* request) {
    return teko_string_empty(request->args) ? nullptr : teko_string_get_cstr(request->args);
}

bool desktop_start_request_is_default(const DesktopStartRequest* request) {
    return request->is_default;
}
