#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Field order makes a colour read as a little-endian word 0xAARRGGBB. */
typedef struct {
    uint8_t b;
    uint8_t g;
    uint8_t r;
    uint8_t a;
} Color;

typedef struct {
    uint8_t h;
    uint8_t s;
    uint8_t v;
    uint8_t a;
} ColorHsv;

/** 0xRRGGBB with alpha 255; a value above 0xFFFFFF is fatal. */
Color color_hex_to_rgb(uint32_t hex);

/** Exactly "#RRGGBB" (hex digits in either case), alpha 255. */
bool color_parse_hex_string(const char* hex, Color* out);

/** Exactly "#RRGGBBAA". */
bool color_parse_hexa_string(const char* hexa, Color* out);

/** Luminance (77 r + 150 g + 29 b) / 256. */
uint8_t color_rgb_to_l8(Color color);

/**
 * Packs 8-bit grey pixels two to a byte: the first pixel's top nibble goes low, the second's high. `size`
 * counts source pixels; an odd last pixel is ignored.
 */
void color_buf_l8_to_l4(void* dst, const void* src, size_t size);

#ifdef __cplusplus
}
#endif
