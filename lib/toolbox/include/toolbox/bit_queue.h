#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Reads bits most significant first. */
typedef struct {
    const uint8_t* buffer;
    size_t size_bytes;
    size_t size_bits;
    size_t byte_pos;
    size_t bit_pos; /**< within the byte, 0 = most significant */
    size_t bit_pos_total; /**< bits consumed */
} BitQ;

void bit_queue_init(BitQ* queue, const uint8_t* buffer, size_t size_bits);

/**
 * Up to `width` (at most 32) bits, right-aligned. Fewer come back once `size_bits` are consumed; the last
 * step may take the padding bits of the last byte.
 */
size_t bit_queue_read(BitQ* queue, size_t width);

/** All `size_bits` consumed. */
bool bit_queue_end(const BitQ* queue);

#ifdef __cplusplus
}
#endif
