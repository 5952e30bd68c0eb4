#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

/** '0'-'9', 'A'-'F', 'a'-'f' to 0-15. */
bool hex_char_to_hex_nibble(char c, uint8_t* nibble);

/** Two hex digits to one byte. */
bool hex_char_to_uint8(char hi, char low, uint8_t* value);

/**
 * Successive digit pairs of `value_str` into successive bytes of `value` (an odd last digit is ignored).
 * False for a text of fewer than two digits, at the first invalid pair, and when the pairs would not fit in
 * `value_size` bytes (nothing is written then).
 */
bool hex_chars_to_uint8(const char* value_str, uint8_t* value, size_t value_size);

/** The string becomes the bytes as two lower-case hex digits each. */
void hex_bytes_to_string(const uint8_t* bytes, size_t length, TekoString* string);

#ifdef __cplusplus
}
#endif
