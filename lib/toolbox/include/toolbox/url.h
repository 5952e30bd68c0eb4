#pragma once

#include <stdbool.h>

#include <core/teko_string.h>
#include <toolbox/slice.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    UrlPartIdHref = 0, /**< the whole normalised URL */
    UrlPartIdRequest = 1, /**< Href without the fragment */
    UrlPartIdOrigin = 2, /**< protocol "//" hostname [":" port] */
    UrlPartIdProtocol = 3, /**< scheme with its ':' */
    UrlPartIdHost = 4, /**< hostname [":" port] */
    UrlPartIdHostname = 5,
    UrlPartIdPort = 6, /**< digits only */
    UrlPartIdPathname = 7, /**< starts with '/', "/" when absent */
    UrlPartIdSearch = 8, /**< starts with '?' */
    UrlPartIdHash = 9, /**< starts with '#' */
    UrlPartIdMax = 10,
} UrlPartId;

typedef struct {
    TekoString* source; /**< the normalised text */
    StringSlice parts[UrlPartIdMax]; /**< into source; an absent part is {NULL, 0} */
} Url;

Url* url_alloc(void);
void url_free(Url* url);

/**
 * Splits, validates and normalises an absolute URL: scheme and host name in lower case, the path, query and
 * fragment percent-encoded where needed, an absent path written as "/". On failure every part is empty.
 */
bool url_parse(Url* url, const char* source);

/** Valid until the next parse or the free. */
const StringSlice* url_get_part(const Url* url, UrlPartId part_id);

#ifdef __cplusplus
}
#endif
