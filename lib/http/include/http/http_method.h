#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** True for a non-empty text of ASCII letters and digits only. */
bool http_method_is_valid(const char* method);
/** Rewrites GET, POST, PUT, DELETE, HEAD or OPTIONS written in any case in upper case; leaves others as they are. */
void http_method_normalize(char* method);

#ifdef __cplusplus
}
#endif
