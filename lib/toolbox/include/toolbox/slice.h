#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A view into text owned elsewhere; not zero-terminated. */
typedef struct {
    const char* first_char;
    size_t length;
} StringSlice;

/** Byte offsets into a text, end exclusive. */
typedef struct {
    size_t start;
    size_t end;
} StringSliceOffset;

/** Points the slice at an empty text of length 0. */
void string_slice_reset(StringSlice* slice);

/** The slice covers source[start, end); start beyond end is fatal. */
void string_slice_from_offset(StringSlice* slice, const StringSliceOffset* offset, const char* source);

/** A new zero-terminated heap copy of the viewed text (free with free()); a slice without text is fatal. */
char* string_slice_to_owned_cstr(const StringSlice* slice);

#ifdef __cplusplus
}
#endif
