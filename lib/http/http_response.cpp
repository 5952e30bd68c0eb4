#include <http/http_response.h>

#include <core/check.h>

#include <string.h>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void http_response_init(HttpResponse* response) {
    teko_check(response);
    response->status = 0;
    string_slice_reset(&response->status_text);
    string_slice_reset(&response->headers);
}

bool http_response_parse(HttpResponse* response, const char* data, size_t length) {
    teko_check(response);
    teko_check(data);
    // "HTTP/d.d ddd" and the line end: the shortest line, without reason and the space before it, is 14 bytes.
    if(length < 14 || memcmp(data, "HTTP/", 5) != 0 || !is_digit(data[5]) || data[6] != '.' || !is_digit(data[7]) ||
       data[8] != ' ' || !is_digit(data[9]) || !is_digit(data[10]) || !is_digit(data[11])) {
        return false;
    }
    response->status = uint32_t((data[9] - '0') * 100 + (data[10] - '0') * 10 + (data[11] - '0'));
    // Servers that leave the reason out often drop the space before it too; the headers after it still count.
    size_t text_start;
    if(data[12] == ' ') {
        text_start = 13;
    } else if(data[12] == '\r') {
        text_start = 12;
    } else {
        return false;
    }
    const char* cr = static_cast<const char*>(memchr(data + text_start, '\r', length - text_start));
    if(!cr || size_t(cr - data) + 1 >= length || cr[1] != '\n') return false;
    response->status_text.first_char = data + text_start;
    response->status_text.length = size_t(cr - data) - text_start;
    response->headers.first_char = cr + 2;
    response->headers.length = length - size_t(cr + 2 - data);
    return true;
}
