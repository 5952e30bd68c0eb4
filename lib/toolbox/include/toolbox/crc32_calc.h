#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Continues the standard reflected CRC-32 (zlib's crc32) from `crc`; start with 0. */
uint32_t crc32_calc_buffer(uint32_t crc, const void* buffer, size_t size);

#ifdef __cplusplus
}
#endif
