/*
 * Converts hex notation to Color, and colours to grey levels. Color is filled lowest byte first,
 * so the last pair of "#RRGGBB" becomes its first member, as in the packed integer form.
 */
#include <toolbox/color.h>

#include <toolbox/hex.h>

#include <core/check.h>

#include <string.h>

namespace {

// The length is checked first: 7 gives 3 pairs and 9 gives 4. A bad digit can leave bytes partly
// filled; the callers pass a local array, so their out stays untouched on failure.
bool parse_pairs(const char* text, size_t expected_length, uint8_t* bytes) {
    if(strlen(text) != expected_length || text[0] != '#') return false;
    for(size_t i = 0; i < (expected_length - 1) / 2; i++) {
        if(!hex_char_to_uint8(text[1 + 2 * i], text[2 + 2 * i], &bytes[i])) return false;
    }
    return true;
}

} // namespace

extern "C" Color color_hex_to_rgb(uint32_t hex) {
    teko_check(hex <= 0xFFFFFF);
    return Color{(uint8_t)hex, (uint8_t)(hex >> 8), (uint8_t)(hex >> 16), 0xFF};
}

extern "C" bool color_parse_hex_string(const char* hex, Color* out) {
    teko_check(hex);
    teko_check(out);
    uint8_t rgb[3];
    if(!parse_pairs(hex, 7, rgb)) return false;
    *out = Color{rgb[2], rgb[1], rgb[0], 0xFF};
    return true;
}

extern "C" bool color_parse_hexa_string(const char* hexa, Color* out) {
    teko_check(hexa);
    teko_check(out);
    uint8_t rgba[4];
    if(!parse_pairs(hexa, 9, rgba)) return false;
    *out = Color{rgba[2], rgba[1], rgba[0], rgba[3]};
    return true;
}

extern "C" uint8_t color_rgb_to_l8(Color color) {
    // The weights add up to 256, so white gives 255 * 256 >> 8 = 255.
    return (uint8_t)((77u * color.r + 150u * color.g + 29u * color.b) >> 8);
}

extern "C" void color_buf_l8_to_l4(void* dst, const void* src, size_t size) {
    teko_check(dst || size < 2);
    teko_check(src || size < 2);
    uint8_t* out = static_cast<uint8_t*>(dst);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    // The first pixel of a pair goes to the low nibble: 0xA3, 0x5C become 0x5A. An unpaired last
    // byte is not converted.
    for(size_t i = 0; i + 1 < size; i += 2) {
        out[i / 2] = (uint8_t)((in[i] >> 4) | (in[i + 1] & 0xF0));
    }
}
