#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

void sha256_calc_buffer(const uint8_t* buffer, size_t size, unsigned char out[32]);

/** Replaces `out` with the digest as 64 lower-case hex digits, as the file checksums do. */
void sha256_string_calc_buffer(const uint8_t* buffer, size_t size, TekoString* out);

/** Two digests as hex text, compared in time that depends only on their lengths, so a caller guessing
 * credentials learns nothing from how long a refusal takes. */
bool sha256_string_equal(const char* a, const char* b);

#ifdef __cplusplus
}
#endif
