#include "http_api_route_rules.h"

#include <core/check.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kSignatureBits = 0x3;
constexpr size_t kLogNameMax = 63;
constexpr size_t kAppNameMax = 31;
constexpr size_t kAssetNameMax = 64;

// The data folders of the services that keep secrets: Wi-Fi passphrases, the cloud link's token, the API's access
// key and token digests.
constexpr const char* kSecretFolders[] = {
    "/ext/apps_data/wifi",
    "/ext/apps_data/mqtt",
    "/ext/apps_data/web_server",
    "/ext/apps_data/tokens",
};

// `path` is `folder` or lies below it, ignoring case.
bool within(const char* path, const char* folder) {
    const size_t length = strlen(folder);
    return strncasecmp(path, folder, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

bool name_char(char c, const char* extra) {
    return isalnum(static_cast<unsigned char>(c)) || (c && strchr(extra, c));
}

} // namespace

extern "C" {

void http_api_format_uptime(uint32_t seconds, char out[HTTP_API_UPTIME_SIZE]) {
    teko_check(out);
    snprintf(out, HTTP_API_UPTIME_SIZE, "%02lud %02luh %02lum %02lus", (unsigned long)(seconds / 86400),
             (unsigned long)((seconds / 3600) % 24), (unsigned long)((seconds / 60) % 60),
             (unsigned long)(seconds % 60));
}

const char* http_api_firmware_security(bool known, uint32_t flags) {
    if(!known) return "unknown";
    switch(flags & kSignatureBits) {
    case kSignatureBits:
        return "secure";
    case 0:
        return "insecure";
    default:
        return "other";
    }
}

bool http_api_log_filename_is_valid(const char* name) {
    teko_check(name);
    const size_t length = strlen(name);
    if(length == 0 || length > kLogNameMax) return false;
    for(size_t i = 0; i < length; i++) {
        if(!name_char(name[i], "-_")) return false;
    }
    return true;
}

bool http_api_storage_path_is_clean(const char* path) {
    teko_check(path);
    if(strncmp(path, "/ext", 4) != 0 || (path[4] != '\0' && path[4] != '/')) return false;
    const size_t length = strlen(path);
    for(size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if(c < 0x20 || c == 0x7F || c == '\\') return false;
    }
    // Every part after "/ext": not empty, not "." or "..", not ending in a dot or blank.
    for(const char* part = path + 4; *part == '/';) {
        part++;
        const char* end = strchr(part, '/');
        const size_t size = end ? size_t(end - part) : strlen(part);
        if(size == 0 || part[size - 1] == '.' || part[size - 1] == ' ') return false;
        part += size;
    }
    return true;
}

bool http_api_storage_path_is_secret(const char* path) {
    teko_check(path);
    for(const char* folder : kSecretFolders) {
        if(within(path, folder)) return true;
    }
    return false;
}

bool http_api_storage_path_holds_secrets(const char* path) {
    teko_check(path);
    for(const char* folder : kSecretFolders) {
        const size_t length = strlen(path);
        if(length < strlen(folder) && strncasecmp(folder, path, length) == 0 && folder[length] == '/') return true;
    }
    return false;
}

bool http_api_storage_filename_is_header_safe(const char* name) {
    teko_check(name);
    return strpbrk(name, "\"\r\n") == nullptr;
}

bool http_api_assets_app_name_is_valid(const char* name) {
    teko_check(name);
    const size_t length = strlen(name);
    if(length == 0 || length > kAppNameMax || strcmp(name, ".") == 0 || strstr(name, "..")) return false;
    for(size_t i = 0; i < length; i++) {
        if(!name_char(name[i], "._-")) return false;
    }
    return true;
}

bool http_api_assets_file_name_is_valid(const char* name) {
    teko_check(name);
    const size_t length = strlen(name);
    if(length == 0 || length > kAssetNameMax || name[0] == '/' || name[length - 1] == '/') return false;
    if(strstr(name, "//") || strstr(name, "..")) return false;
    for(size_t i = 0; i < length; i++) {
        if(!name_char(name[i], "._-/")) return false;
    }
    return true;
}

} // extern "C"
