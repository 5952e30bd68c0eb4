#pragma once

// An ordered list of header entries (duplicates allowed, keys as given) and the parser of a raw header block.

#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    TekoString* key;
    TekoString* value;
} HttpHeader;

typedef struct HttpHeaders HttpHeaders;

HttpHeaders* http_headers_alloc(void);
void http_headers_free(HttpHeaders* headers);

/**
 * Empties the list and parses `data`: "key: value" lines each ended by CR LF, up to an empty line or the end of
 * the data (a last line without CR LF is dropped). Values lose their surrounding spaces and tabs. False on a
 * malformed block (a bare LF or a NUL anywhere fails); the entries before the fault stay.
 */
bool http_headers_parse(HttpHeaders* headers, const char* data, size_t length);

size_t http_headers_get_count(const HttpHeaders* headers);
/** The entry at `index`, below the count. */
const HttpHeader* http_headers_get_by_index(const HttpHeaders* headers, size_t index);
/** The last entry whose key equals `key` ignoring case, or null. */
const HttpHeader* http_headers_get(const HttpHeaders* headers, const char* key);
/** Replaces key and value of the entry http_headers_get finds, or appends a new one. */
void http_headers_set(HttpHeaders* headers, const char* key, const char* value);

#ifdef __cplusplus
}
#endif
