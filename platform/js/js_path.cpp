/*
 * Works on script paths purely as text, without touching the file system: finds where a file name
 * begins, collapses dots and repeated slashes, and confines a module path to a root folder. The
 * confinement normalises both the joined path and the root, then compares the two results.
 * Returned strings come from malloc and are the caller's to free.
 */
#include "js_path.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool is_trimmed(char c) {
    return c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

extern "C" {

// Length of the folder part with its slash: "lib/a.js" gives 4, a bare "a.js" gives 0.
size_t js_path_base(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? size_t(slash - path) + 1 : 0;
}

char* js_path_normalize(const char* path, size_t length) {
    bool absolute = length > 0 && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t climbs = 0; // leading ".." of a relative path, which stay
    size_t at = 0;
    while(at < length) {
        size_t end = at;
        while(end < length && path[end] != '/') end++;
        std::string_view part(path + at, end - at);
        at = end + 1;
        if(part.empty() || part == ".") continue;
        if(part != "..") {
            parts.push_back(part);
        } else if(parts.size() > climbs) {
            // Kept ".." parts sit at the front and are counted in climbs, so they are never
            // popped: "a/../../b" becomes "../b".
            parts.pop_back();
        } else if(!absolute) {
            parts.push_back(part);
            climbs++;
        }
    }
    auto* out = static_cast<char*>(std::malloc(length + 2));
    size_t used = 0;
    if(absolute) out[used++] = '/';
    for(size_t i = 0; i < parts.size(); i++) {
        if(i > 0) out[used++] = '/';
        std::memcpy(out + used, parts[i].data(), parts[i].size());
        used += parts[i].size();
    }
    out[used] = '\0';
    return out;
}

char* js_path_in_root(const char* root, const char* module_path) {
    size_t start = 0;
    size_t end = std::strlen(module_path);
    while(start < end && is_trimmed(module_path[start])) start++;
    while(end > start && is_trimmed(module_path[end - 1])) end--;
    size_t root_length = std::strlen(root);
    size_t joined_length = root_length + 1 + (end - start);
    auto* joined = static_cast<char*>(std::malloc(joined_length + 2));
    joined[0] = '/'; // normalised as an absolute path whatever the root
    std::memcpy(joined + 1, root, root_length);
    joined[1 + root_length] = '/';
    std::memcpy(joined + 2 + root_length, module_path + start, end - start);
    char* path = js_path_normalize(joined, joined_length + 1);
    char* folder = js_path_normalize(joined, root_length + 1);
    std::free(joined);
    size_t folder_length = std::strlen(folder);
    // A bare prefix match would accept "/app2/x" for root "/app", so a slash and a further
    // character must follow; the root itself is refused. A folder of "/" already ends in its
    // slash.
    bool inside = std::strncmp(path, folder, folder_length) == 0 &&
                  (folder_length == 1 ? path[1] != '\0' : path[folder_length] == '/' && path[folder_length + 1]);
    std::free(folder);
    if(!inside) {
        std::free(path);
        return nullptr;
    }
    return path;
}

} // extern "C"
