// Status lines of responses from any server: a parsed line gives a three-digit status, a reason without a line
// end, and headers that run from just after the line end to the end of the data.

#include <http/http_response.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* copy = static_cast<char*>(malloc(size ? size : 1));
    if(size) memcpy(copy, data, size);
    HttpResponse response;
    http_response_init(&response);
    if(http_response_parse(&response, copy, size)) {
        if(response.status > 999) abort();
        const char* text = response.status_text.first_char;
        size_t length = response.status_text.length;
        if(text < copy + 12 || memchr(text, '\r', length)) abort();
        if(response.headers.first_char != text + length + 2) abort();
        if(response.headers.first_char + response.headers.length != copy + size) abort();
    } else if(response.status_text.length != 0 || response.headers.length != 0) {
        abort();
    }
    free(copy);
    return 0;
}
