// Import specifiers from module files on the card. A path inside the root never leaves it: it begins with the
// folder and a "/", holds no "." or ".." component, and normalising it again changes nothing.

#include "fuzz_text.h"

#include <js_path.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::text(data, size);
    const char* root = "/ext/user_assets/app1/scripts";
    char* normal = js_path_normalize(text.data(), text.size());
    if(std::strlen(normal) > text.size() + 1) std::abort();
    std::free(normal);
    char* path = js_path_in_root(root, text.c_str());
    if(path) {
        std::string inside(path);
        std::free(path);
        if(inside.rfind(std::string(root) + "/", 0) != 0) std::abort();
        if(inside.find("/../") != std::string::npos || inside.find("/./") != std::string::npos) std::abort();
        if(inside.size() >= 3 && inside.compare(inside.size() - 3, 3, "/..") == 0) std::abort();
        char* again = js_path_normalize(inside.data(), inside.size());
        if(inside != again) std::abort();
        std::free(again);
    }
    return 0;
}
