#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    StrintParseNoError = 0,
    StrintParseSignError = 1,
    StrintParseAbsentError = 2,
    StrintParseOverflowError = 3,
} StrintParseError;

/**
 * Strict integer parsing. Leading white space is skipped, one sign is taken, then a prefix: "0x" (16), "0b"
 * (2), a lone "0" (8), else base 10. A non-zero base replaces the inferred one; the prefix is skipped all the
 * same. Parsing stops without error at the first character that is no digit of the base; `end` (may be null)
 * then points after the last digit used. `out` (may be null) is written only on success.
 */
StrintParseError strint_to_int32(const char* str, char** end, int32_t* out, uint8_t base);
StrintParseError strint_to_uint32(const char* str, char** end, uint32_t* out, uint8_t base);
StrintParseError strint_to_int64(const char* str, char** end, int64_t* out, uint8_t base);

#ifdef __cplusplus
}
#endif
