// Header blocks of responses from any server. Entries have a key without blanks or line ends and a value without
// line ends or surrounding blanks; a block that parses twice gives the same list; lookups find what was parsed.

#include <http/http_headers.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so a read past its end is the sanitiser's to see.
    char* block = static_cast<char*>(malloc(size ? size : 1));
    if(size) memcpy(block, data, size);
    HttpHeaders* headers = http_headers_alloc();
    bool ok = http_headers_parse(headers, block, size);
    size_t count = http_headers_get_count(headers);
    for(size_t i = 0; i < count; i++) {
        const HttpHeader* header = http_headers_get_by_index(headers, i);
        std::string key(teko_string_get_cstr(header->key), teko_string_size(header->key));
        std::string value(teko_string_get_cstr(header->value), teko_string_size(header->value));
        if(key.empty() || key.find_first_of(std::string(" \t\r\n\v\f:\0", 8)) != std::string::npos) abort();
        if(value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) abort();
        if(!value.empty() &&
           (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t')) {
            abort();
        }
        if(!http_headers_get(headers, key.c_str())) abort();
    }
    if(http_headers_parse(headers, block, size) != ok || http_headers_get_count(headers) != count) abort();
    http_headers_free(headers);
    free(block);
    return 0;
}
