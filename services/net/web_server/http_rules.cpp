#include "web_server_i.h"

#include <core/check.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

struct MethodName {
    const char* name;
    HttpMethod method;
};

// Also the order of the names in "Allow" and "Access-Control-Allow-Methods".
constexpr MethodName http_methods[] = {
    {"GET", HttpMethodGet},         {"POST", HttpMethodPost},       {"DELETE", HttpMethodDelete},
    {"PUT", HttpMethodPut},         {"OPTIONS", HttpMethodOptions}, {"HEAD", HttpMethodHead},
    {"CONNECT", HttpMethodConnect}, {"PATCH", HttpMethodPatch},     {"TRACE", HttpMethodTrace},
};

constexpr SemVer web_server_api_version = {27, 15, 0};

// Uploads land only on the card's user volume, and never where the API keeps its own credentials: a caller
// could otherwise replace the token file or the access settings and grant itself more than it was given.
constexpr const char kUploadRoot[] = "/ext/";
constexpr const char* kUploadForbidden[] = {"/ext/apps_data/tokens/", "/ext/apps_data/web_server/"};

constexpr HttpMethod kListed = HttpMethodGet | HttpMethodPost | HttpMethodPut | HttpMethodDelete;

bool equal_ignoring_case(struct mg_str text, const char* name) {
    const size_t length = strlen(name);
    if(text.len != length) return false;
    for(size_t i = 0; i < length; i++) {
        if(toupper(static_cast<unsigned char>(text.buf[i])) != name[i]) return false;
    }
    return true;
}

} // namespace

extern "C" {

HttpMethod http_method_from_name(struct mg_str name, bool websocket_key) {
    for(const MethodName& row : http_methods) {
        if(!equal_ignoring_case(name, row.name)) continue;
        return row.method == HttpMethodGet && websocket_key ? HttpMethodWebSocket : row.method;
    }
    return HttpMethodUnknown;
}

void http_methods_allow_list(HttpMethod allowed, TekoString* out) {
    teko_check(out);
    teko_string_reset(out);
    if(allowed & HttpMethodWebSocket) allowed |= HttpMethodGet;
    for(const MethodName& row : http_methods) {
        if(!(row.method & allowed & kListed)) continue;
        if(!teko_string_empty(out)) teko_string_cat_str(out, ", ");
        teko_string_cat_str(out, row.name);
    }
}

int http_status_from_buffer(const unsigned char* data, size_t length) {
    if(!data || length < 12 || memcmp(data, "HTTP/1.", 7) != 0 || data[8] != ' ') return -1;
    int status = 0;
    for(size_t i = 9; i < 12; i++) {
        if(!isdigit(data[i])) return -1;
        status = status * 10 + (data[i] - '0');
    }
    return status;
}

void web_server_get_api_version_string(TekoString* out) {
    teko_check(out);
    semver_to_string(&web_server_api_version, out);
}

bool web_server_is_api_version_compatible(const SemVer* version) {
    teko_check(version);
    return semver_compare(version, &web_server_api_version) != SemVerOrderingNewer;
}

bool http_upload_path_is_allowed(const char* path) {
    teko_check(path);
    const size_t length = strlen(path);
    if(length >= HTTP_PATH_SIZE * 2 || strstr(path, "..") || strstr(path, "//") || strstr(path, "/./")) return false;
    for(size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if(c < 0x20 || c == '\\' || c == 0x7F) return false;
    }
    const size_t root = sizeof(kUploadRoot) - 1;
    if(length <= root || strncmp(path, kUploadRoot, root) != 0 || path[length - 1] == '/') return false;
    // The card drops a name's trailing dots and blanks, so "tokens." would be the folder "tokens".
    for(size_t i = 1; i < length; i++) {
        if(path[i] == '/' && (path[i - 1] == '.' || path[i - 1] == ' ')) return false;
    }
    if(path[length - 1] == '.' || path[length - 1] == ' ') return false;
    // The card's file system ignores case.
    for(const char* forbidden : kUploadForbidden) {
        if(strncasecmp(path, forbidden, strlen(forbidden)) == 0) return false;
    }
    return true;
}

} // extern "C"
