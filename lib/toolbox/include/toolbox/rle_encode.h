#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Block run-length coding. Records: opcode 0x80 + n followed by n literal blocks, or opcode n followed by one
 * block repeated n times (n 1-127; the encoder repeats only runs of 3 or more).
 *
 * Encoding fails (result_len 0) as soon as a record would reach `dest_len`, so a successful result is always
 * shorter than the destination. `src_len` must be a whole number of blocks.
 */
bool rle_compress(const uint8_t* src, size_t src_len, uint8_t* dest, size_t dest_len, size_t blk_size,
                  size_t* result_len);

/** Fails on output that would pass `dest_len` and on records truncated by the end of `src`. */
bool rle_decompress(const uint8_t* src, size_t src_len, uint8_t* dest, size_t dest_len, size_t blk_size,
                    size_t* result_len);

#ifdef __cplusplus
}
#endif
