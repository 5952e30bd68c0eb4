// Glyph lookup in the layer's font tables, and the reader of card fonts.
//
// Card file layout (little-endian), written by tools/fontgen:
//   0  "VFNT", u16 version 1, u8 bpp, u8 0
//   8  u16 line_height, i16 base_line, i8 underline position, i8 underline thickness, u16 0
//   16 u32 glyph count, u32 kerning pair count, u32 bitmap bytes
//   28 glyphs, 16 bytes each: u32 code point (ascending), u32 bitmap offset, u16 advance, u8 box width,
//      u8 box height, i8 x offset, i8 y offset, u16 0
//      kerning pairs, 12 bytes each: u32 left, u32 right (ascending by left then right), i16 value, u16 0
//      the bitmap bytes; nothing after them

#include "lv_private.h"

#include <cstring>

static int32_t find_glyph(const lv_font_fmt_dsc_t* fmt, uint32_t letter) {
    uint32_t lo = 0, hi = fmt->glyph_count;
    while(lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t cp = fmt->codepoints[mid];
        if(cp == letter) return int32_t(mid);
        if(cp < letter) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

static int32_t find_kern(const lv_font_fmt_dsc_t* fmt, uint32_t left, uint32_t right) {
    uint32_t lo = 0, hi = fmt->kern_count;
    while(lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const lv_font_fmt_kern_t& k = fmt->kerns[mid];
        if(k.left == left && k.right == right) return k.value;
        if(k.left < left || (k.left == left && k.right < right)) lo = mid + 1;
        else hi = mid;
    }
    return 0;
}

bool lv_font_fmt_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letter_next) {
    const lv_font_fmt_dsc_t* fmt = static_cast<const lv_font_fmt_dsc_t*>(font->dsc);
    const int32_t gid = find_glyph(fmt, letter);
    if(gid < 0) return false;
    const lv_font_fmt_glyph_t& g = fmt->glyphs[gid];
    dsc->resolved_font = font;
    dsc->adv_w = g.adv_w + (letter_next && fmt->kern_count ? find_kern(fmt, letter, letter_next) : 0);
    dsc->box_w = g.box_w;
    dsc->box_h = g.box_h;
    dsc->ofs_x = g.ofs_x;
    dsc->ofs_y = g.ofs_y;
    dsc->bpp = fmt->bpp;
    dsc->gid = uint32_t(gid);
    return true;
}

const uint8_t* lv_font_fmt_get_glyph_bitmap(const lv_font_glyph_dsc_t* dsc) {
    const lv_font_fmt_dsc_t* fmt = static_cast<const lv_font_fmt_dsc_t*>(dsc->resolved_font->dsc);
    return fmt->bitmap + fmt->glyphs[dsc->gid].bitmap_index;
}

bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letter_next) {
    for(const lv_font_t* f = font; f; f = f->fallback) {
        if(f->get_glyph_dsc(f, dsc, letter, letter_next)) return true;
    }
    std::memset(dsc, 0, sizeof(*dsc));
    return false;
}

const uint8_t* lv_font_get_glyph_bitmap(const lv_font_glyph_dsc_t* dsc) {
    if(!dsc->resolved_font || dsc->box_w <= 0 || dsc->box_h <= 0) return nullptr;
    return dsc->resolved_font->get_glyph_bitmap(dsc);
}

uint32_t lv_font_get_glyph_width(const lv_font_t* font, uint32_t letter, uint32_t letter_next) {
    lv_font_glyph_dsc_t dsc;
    if(!lv_font_get_glyph_dsc(font, &dsc, letter, letter_next)) return 0;
    return dsc.adv_w > 0 ? uint32_t(dsc.adv_w) : 0;
}

// Card fonts: one block holds the font, its tables and the bitmap, so one free releases all.

namespace {

struct Reader {
    const uint8_t* p;
    uint32_t size;
    uint32_t u8(uint32_t at) const { return p[at]; }
    uint32_t u16(uint32_t at) const { return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8; }
    uint32_t u32(uint32_t at) const { return u16(at) | u16(at + 2) << 16; }
};

constexpr uint32_t header_size = 28;
constexpr uint32_t glyph_record = 16;
constexpr uint32_t kern_record = 12;

struct CardFont {
    lv_font_t font;
    lv_font_fmt_dsc_t fmt;
};

} // namespace

lv_font_t* lv_binfont_create_from_buffer(const void* data, uint32_t size) {
    if(!data || size < header_size || size > LV_BINFONT_MAX_FILE_SIZE) return nullptr;
    const Reader r{static_cast<const uint8_t*>(data), size};
    if(std::memcmp(r.p, "VFNT", 4) != 0 || r.u16(4) != 1) return nullptr;
    const uint32_t bpp = r.u8(6);
    if(bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return nullptr;
    const uint32_t line_height = r.u16(8);
    const int32_t base_line = int16_t(r.u16(10));
    if(line_height == 0 || line_height > 255 || base_line < 0 || base_line > int32_t(line_height)) return nullptr;
    const uint32_t glyph_count = r.u32(16), kern_count = r.u32(20), bitmap_size = r.u32(24);
    // Each count is bounded by the file size first, so the sums below cannot wrap.
    if(glyph_count > size / glyph_record || kern_count > size / kern_record || bitmap_size > size) return nullptr;
    const uint64_t expected =
        uint64_t(header_size) + uint64_t(glyph_count) * glyph_record + uint64_t(kern_count) * kern_record + bitmap_size;
    if(expected != size) return nullptr;
    const uint32_t glyphs_at = header_size, kerns_at = glyphs_at + glyph_count * glyph_record,
                   bitmap_at = kerns_at + kern_count * kern_record;
    for(uint32_t k = 0; k < glyph_count; k++) {
        const uint32_t at = glyphs_at + k * glyph_record;
        const uint32_t cp = r.u32(at);
        if(cp > 0x10FFFF || (k > 0 && cp <= r.u32(at - glyph_record))) return nullptr;
        const uint64_t bits = uint64_t(r.u8(at + 10)) * r.u8(at + 11) * bpp;
        if(uint64_t(r.u32(at + 4)) + (bits + 7) / 8 > bitmap_size) return nullptr;
    }
    for(uint32_t k = 1; k < kern_count; k++) {
        const uint32_t at = kerns_at + k * kern_record;
        const uint32_t l = r.u32(at), rt = r.u32(at + 4), pl = r.u32(at - kern_record),
                       pr = r.u32(at - kern_record + 4);
        if(l < pl || (l == pl && rt <= pr)) return nullptr;
    }
    const size_t bytes = sizeof(CardFont) + size_t(glyph_count) * (sizeof(lv_font_fmt_glyph_t) + sizeof(uint32_t)) +
                         size_t(kern_count) * sizeof(lv_font_fmt_kern_t) + bitmap_size + 8;
    // A file that passed every check may still not fit the heap now: refused, not fatal.
    uint8_t* block = static_cast<uint8_t*>(lv_malloc_try(bytes));
    if(!block) return nullptr;
    CardFont* cf = reinterpret_cast<CardFont*>(block);
    uint8_t* next = block + sizeof(CardFont);
    auto* glyphs = reinterpret_cast<lv_font_fmt_glyph_t*>(next);
    next += size_t(glyph_count) * sizeof(lv_font_fmt_glyph_t);
    auto* codepoints = reinterpret_cast<uint32_t*>(next);
    next += size_t(glyph_count) * sizeof(uint32_t);
    auto* kerns = reinterpret_cast<lv_font_fmt_kern_t*>(next);
    next += size_t(kern_count) * sizeof(lv_font_fmt_kern_t);
    for(uint32_t k = 0; k < glyph_count; k++) {
        const uint32_t at = glyphs_at + k * glyph_record;
        codepoints[k] = r.u32(at);
        glyphs[k].bitmap_index = r.u32(at + 4);
        glyphs[k].adv_w = uint16_t(r.u16(at + 8));
        glyphs[k].box_w = uint8_t(r.u8(at + 10));
        glyphs[k].box_h = uint8_t(r.u8(at + 11));
        glyphs[k].ofs_x = int8_t(r.u8(at + 12));
        glyphs[k].ofs_y = int8_t(r.u8(at + 13));
    }
    for(uint32_t k = 0; k < kern_count; k++) {
        const uint32_t at = kerns_at + k * kern_record;
        kerns[k].left = r.u32(at);
        kerns[k].right = r.u32(at + 4);
        kerns[k].value = int8_t(lv_clamp(int16_t(r.u16(at + 8)), -128, 127));
    }
    std::memcpy(next, r.p + bitmap_at, bitmap_size);
    cf->fmt = {next, glyphs, codepoints, glyph_count, kerns, kern_count, uint8_t(bpp)};
    cf->font.get_glyph_dsc = lv_font_fmt_get_glyph_dsc;
    cf->font.get_glyph_bitmap = lv_font_fmt_get_glyph_bitmap;
    cf->font.line_height = int32_t(line_height);
    cf->font.base_line = base_line;
    cf->font.underline_position = int8_t(r.u8(12));
    cf->font.underline_thickness = int8_t(r.u8(13));
    cf->font.dsc = &cf->fmt;
    return &cf->font;
}

void lv_binfont_destroy(lv_font_t* font) {
    // The font is the first member of its block.
    lv_free(font);
}
