#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The first index whose non-null entry equals `value`, or `count` when none does. */
size_t value_index_string(const char* value, const char* const* values, size_t count);

/** dst at the index where `input` occurs in src, or null. */
const char* value_index_map_string(const char* const* src, const char* const* dst, size_t count, const char* input);

#ifdef __cplusplus
}
#endif
