// localStorage files on the card, which anyone with the card may have written. A file that reads gives a store
// that writes back as a file giving the same store again; one that does not read leaves the store untouched.

#include "js_web_i.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(malloc(size ? size : 1));
    if(size) memcpy(text, data, size);
    std::map<std::string, std::string> dict{{"kept", "before"}};
    if(js_local_storage_parse(text, size, &dict)) {
        char* printed = js_local_storage_print(dict);
        if(!printed) abort();
        std::map<std::string, std::string> again;
        if(!js_local_storage_parse(printed, strlen(printed), &again) || again != dict) abort();
        cJSON_free(printed);
    } else if(dict != std::map<std::string, std::string>{{"kept", "before"}}) {
        abort();
    }
    free(text);
    return 0;
}
