#pragma once

// The status line of a response ("HTTP/1.1 200 OK" CR LF), parsed in place.

#include <toolbox/slice.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t status;
    /** Both point into the parsed data. */
    StringSlice status_text;
    StringSlice headers; /**< everything after the status line */
} HttpResponse;

void http_response_init(HttpResponse* response);
/**
 * Parses the status line at the start of `data`. The status is stored as soon as its three digits are read, so a
 * line that fails later still has it. An empty reason ("HTTP/1.1 204 " CR LF) is accepted.
 */
bool http_response_parse(HttpResponse* response, const char* data, size_t length);

#ifdef __cplusplus
}
#endif
