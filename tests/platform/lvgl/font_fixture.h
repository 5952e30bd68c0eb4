#pragma once

// A small font whose glyphs are easy to count in pixels, in any of the four depths, and an encoder of card
// font files written apart from the layer's reader.

#include <lvgl.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace font_fixture {

struct GlyphSpec {
    uint32_t cp;
    int adv, w, h, ofs_x, ofs_y;
    std::vector<uint8_t> coverage; // w * h values 0..255
};

/** Line height 4, baseline 1 above the bottom. 'A' 3 wide (2x3 solid box), 'B' 2 (1x1), ' ' 1, '.' 1 (1x1),
 * 'G' a 2x2 ramp 0, 85, 170, 255; U+00E9 3 wide; U+1F600 5 wide; 'A' before 'B' kerned by -1. */
inline std::vector<GlyphSpec> specs() {
    return {
        {' ', 1, 0, 0, 0, 0, {}},
        {'.', 1, 1, 1, 0, 0, {255}},
        {'A', 3, 2, 3, 0, 0, std::vector<uint8_t>(6, 255)},
        {'B', 2, 1, 1, 0, 0, {255}},
        {'G', 3, 2, 2, 0, 0, {0, 85, 170, 255}},
        {0xE9, 3, 2, 3, 0, 0, std::vector<uint8_t>(6, 255)},
        {0x1F600, 5, 1, 1, 0, 0, {255}},
    };
}

struct Kern {
    uint32_t left, right;
    int value;
};

inline std::vector<Kern> kerns() {
    return {{'A', 'B', -1}};
}

/** Coverage values packed at `bpp` bits, rows without padding, each glyph from a new byte. */
inline std::vector<uint8_t> pack(const GlyphSpec& g, int bpp) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int n = 0;
    for(uint8_t c : g.coverage) {
        const uint32_t v = uint32_t(c) >> (8 - bpp);
        acc = (acc << bpp) | v;
        n += bpp;
        if(n == 8) out.push_back(uint8_t(acc)), acc = 0, n = 0;
    }
    if(n) out.push_back(uint8_t(acc << (8 - n)));
    return out;
}

/** The fixture as layer tables; keeps its arrays alive. */
struct Font {
    std::vector<uint8_t> bitmap;
    std::vector<lv_font_fmt_glyph_t> glyphs;
    std::vector<uint32_t> codepoints;
    std::vector<lv_font_fmt_kern_t> kern_table;
    lv_font_fmt_dsc_t dsc{};
    lv_font_t font{};

    explicit Font(int bpp = 1) {
        for(const GlyphSpec& g : specs()) {
            glyphs.push_back({uint32_t(bitmap.size()), uint16_t(g.adv), uint8_t(g.w), uint8_t(g.h), int8_t(g.ofs_x),
                              int8_t(g.ofs_y)});
            codepoints.push_back(g.cp);
            const std::vector<uint8_t> bits = pack(g, bpp);
            bitmap.insert(bitmap.end(), bits.begin(), bits.end());
        }
        for(const Kern& k : kerns()) kern_table.push_back({k.left, k.right, int8_t(k.value)});
        bitmap.push_back(0); // never empty
        dsc = {bitmap.data(),     glyphs.data(),
               codepoints.data(), uint32_t(glyphs.size()),
               kern_table.data(), uint32_t(kern_table.size()),
               uint8_t(bpp)};
        font.get_glyph_dsc = lv_font_fmt_get_glyph_dsc;
        font.get_glyph_bitmap = lv_font_fmt_get_glyph_bitmap;
        font.line_height = 4;
        font.base_line = 1;
        font.dsc = &dsc;
    }
    Font(const Font&) = delete;
};

inline void le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void le32(std::vector<uint8_t>& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

/** A card font file of the fixture. */
inline std::vector<uint8_t> card_file(int bpp = 1) {
    std::vector<uint8_t> bitmap, glyphs, kern_bytes;
    for(const GlyphSpec& g : specs()) {
        le32(glyphs, g.cp);
        le32(glyphs, uint32_t(bitmap.size()));
        le16(glyphs, uint32_t(g.adv));
        glyphs.push_back(uint8_t(g.w));
        glyphs.push_back(uint8_t(g.h));
        glyphs.push_back(uint8_t(int8_t(g.ofs_x)));
        glyphs.push_back(uint8_t(int8_t(g.ofs_y)));
        le16(glyphs, 0);
        const std::vector<uint8_t> bits = pack(g, bpp);
        bitmap.insert(bitmap.end(), bits.begin(), bits.end());
    }
    for(const Kern& k : kerns()) {
        le32(kern_bytes, k.left);
        le32(kern_bytes, k.right);
        le16(kern_bytes, uint32_t(uint16_t(int16_t(k.value))));
        le16(kern_bytes, 0);
    }
    std::vector<uint8_t> out = {'V', 'F', 'N', 'T'};
    le16(out, 1);
    out.push_back(uint8_t(bpp));
    out.push_back(0);
    le16(out, 4);
    le16(out, 1);
    out.push_back(0xFF);
    out.push_back(1);
    le16(out, 0);
    le32(out, uint32_t(specs().size()));
    le32(out, uint32_t(kerns().size()));
    le32(out, uint32_t(bitmap.size()));
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    out.insert(out.end(), kern_bytes.begin(), kern_bytes.end());
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

/** An L8 buffer of w x h with a layer over it, black. */
struct Canvas {
    std::vector<uint8_t> px;
    lv_draw_buf_t buf{};
    lv_layer_t layer{};
    int32_t w, h;
    Canvas(int32_t width, int32_t height, lv_color_format_t cf = LV_COLOR_FORMAT_L8) : w(width), h(height) {
        px.assign(size_t(w * h) * lv_color_format_get_size(cf), 0);
        lv_draw_buf_init(&buf, uint32_t(w), uint32_t(h), cf, 0, px.data(), uint32_t(px.size()));
        lv_layer_init_draw_buf(&layer, &buf);
    }
    uint8_t at(int32_t x, int32_t y) const { return px[size_t(y * w + x)]; }
    /** Rows as text: '#' for 255, '+' for partial, '.' for 0. */
    std::string rows() const {
        std::string s;
        for(int32_t y = 0; y < h; y++) {
            for(int32_t x = 0; x < w; x++) s += at(x, y) == 255 ? '#' : at(x, y) ? '+' : '.';
            s += '\n';
        }
        return s;
    }
};

} // namespace font_fixture
