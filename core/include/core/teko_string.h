#pragma once

// Growable byte string. Sizes and indexes count bytes; searches return TEKO_STRING_NOT_FOUND when nothing matches.

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEKO_STRING_NOT_FOUND ((size_t)-1)

typedef struct TekoString TekoString;

TekoString* teko_string_alloc(void);
TekoString* teko_string_alloc_set(const TekoString* source);
TekoString* teko_string_alloc_set_str(const char* cstr);
TekoString* teko_string_alloc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
TekoString* teko_string_alloc_vprintf(const char* format, va_list args);
void teko_string_free(TekoString* string);
/** Empties the string and releases its heap block. */
void teko_string_reset(TekoString* string);
/** Sets the capacity to the larger of `alloc` and size + 1; may shrink. */
void teko_string_reserve(TekoString* string, size_t alloc);
void teko_string_swap(TekoString* a, TekoString* b);
/** `dst` takes the contents of `src`; `src` is freed. */
void teko_string_move(TekoString* dst, TekoString* src);

/** Valid until the next change of the string. */
const char* teko_string_get_cstr(const TekoString* string);
size_t teko_string_size(const TekoString* string);
bool teko_string_empty(const TekoString* string);
char teko_string_get_char(const TekoString* string, size_t index);
/** For keying dictionaries only: never stored or sent. */
size_t teko_string_hash(const TekoString* string);
int teko_string_cmp(const TekoString* string, const TekoString* other);
int teko_string_cmp_str(const TekoString* string, const char* other);
/** ASCII letters fold to lower case; the result is the difference of the first differing folded bytes. */
int teko_string_cmpi_str(const TekoString* string, const char* other);
bool teko_string_equal(const TekoString* a, const TekoString* b);
bool teko_string_equal_str(const TekoString* a, const char* b);
bool teko_string_start_with(const TekoString* string, const TekoString* start);
bool teko_string_start_with_str(const TekoString* string, const char* start);
bool teko_string_end_with(const TekoString* string, const TekoString* end);
bool teko_string_end_with_str(const TekoString* string, const char* end);

size_t teko_string_search_str(const TekoString* string, const char* needle, size_t start);
size_t teko_string_search_char(const TekoString* string, char c, size_t start);
/** Last occurrence of `c` in the part from `start` to the end. */
size_t teko_string_search_rchar(const TekoString* string, char c, size_t start);

void teko_string_set(TekoString* string, const TekoString* source);
void teko_string_set_str(TekoString* string, const char* cstr);
void teko_string_set_strn(TekoString* string, const char* str, size_t n);
void teko_string_set_n(TekoString* string, const TekoString* ref, size_t offset, size_t length);
void teko_string_set_char(TekoString* string, size_t index, char c);
void teko_string_push_back(TekoString* string, char c);
void teko_string_cat(TekoString* string, const TekoString* other);
void teko_string_cat_str(TekoString* string, const char* cstr);
/** Replace the contents by the formatted text; return the formatter's result (negative empties the string). */
int teko_string_printf(TekoString* string, const char* format, ...) __attribute__((format(printf, 2, 3)));
int teko_string_vprintf(TekoString* string, const char* format, va_list args);
/** Append the formatted text; return the length of the appended text. */
int teko_string_cat_printf(TekoString* string, const char* format, ...) __attribute__((format(printf, 2, 3)));
int teko_string_cat_vprintf(TekoString* string, const char* format, va_list args);
void teko_string_replace_at(TekoString* string, size_t pos, size_t len, const char* str2);
/** Replaces the first `str1` at or after `start`; returns its position or TEKO_STRING_NOT_FOUND. */
size_t teko_string_replace_str(TekoString* string, const char* str1, const char* str2, size_t start);
void teko_string_replace_all_str(TekoString* string, const char* str1, const char* str2);
/** Keeps the first `index` bytes. */
void teko_string_left(TekoString* string, size_t index);
/** Drops the first `index` bytes. */
void teko_string_right(TekoString* string, size_t index);
void teko_string_mid(TekoString* string, size_t index, size_t size);
/** Removes every byte found in `chars` from both ends. */
void teko_string_trim(TekoString* string, const char* chars);

#ifdef __cplusplus
}
#endif
