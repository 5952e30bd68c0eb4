#pragma once

// Fonts: glyph lookup by code point, with kerning and a fallback font. Built-in fonts are constant tables
// (lv_font_fmt_dsc_t); fonts read from card files carry the same tables in memory of their own.

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What the renderer needs of one glyph. Offsets place the glyph's box against the pen: ofs_x to the right,
 * ofs_y from the baseline up to the box's bottom row. */
typedef struct {
    const lv_font_t* resolved_font; /**< the font (or fallback) that holds the glyph */
    int32_t adv_w; /**< pen advance in pixels, kerning with the next letter included */
    int32_t box_w, box_h;
    int32_t ofs_x, ofs_y;
    uint8_t bpp; /**< 1, 2, 4 or 8 bits of coverage per pixel */
    uint32_t gid; /**< index of the glyph in its font */
} lv_font_glyph_dsc_t;

struct lv_font_t {
    /** Fills `dsc` for `letter` (kerned against `letter_next`, 0 for none); false when the font lacks it. */
    bool (*get_glyph_dsc)(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letter_next);
    /** The glyph's coverage: box_w x box_h pixels of bpp bits, rows one after the other without padding, most
     * significant bits first. */
    const uint8_t* (*get_glyph_bitmap)(const lv_font_glyph_dsc_t* dsc);
    int32_t line_height; /**< from the top of a line to the top of the next */
    int32_t base_line; /**< pixels of the line below the baseline */
    int8_t underline_position;
    int8_t underline_thickness;
    const void* dsc; /**< the tables, for the font's own callbacks */
    const lv_font_t* fallback; /**< asked for letters this font lacks, or null */
    void* user_data;
};

typedef struct {
    uint32_t bitmap_index; /**< offset of the glyph's bits in the bitmap array, bytes */
    uint16_t adv_w;
    uint8_t box_w, box_h;
    int8_t ofs_x, ofs_y;
} lv_font_fmt_glyph_t;

typedef struct {
    uint32_t left, right;
    int8_t value; /**< added to the left letter's advance */
} lv_font_fmt_kern_t;

/** The tables of a font in the layer's own format. */
typedef struct {
    const uint8_t* bitmap;
    const lv_font_fmt_glyph_t* glyphs;
    const uint32_t* codepoints; /**< ascending, one per glyph */
    uint32_t glyph_count;
    const lv_font_fmt_kern_t* kerns; /**< ascending by (left, right) */
    uint32_t kern_count;
    uint8_t bpp;
} lv_font_fmt_dsc_t;

/** The callbacks of fonts over lv_font_fmt_dsc_t tables. */
bool lv_font_fmt_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letter_next);
const uint8_t* lv_font_fmt_get_glyph_bitmap(const lv_font_glyph_dsc_t* dsc);

/** Looks the letter up in the font, then in its fallbacks. */
bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letter_next);
const uint8_t* lv_font_get_glyph_bitmap(const lv_font_glyph_dsc_t* dsc);
/** The advance of a letter (kerned against the next), 0 when no font of the chain has it. */
uint32_t lv_font_get_glyph_width(const lv_font_t* font, uint32_t letter, uint32_t letter_next);
static inline int32_t lv_font_get_line_height(const lv_font_t* font) {
    return font->line_height;
}

#define LV_FONT_DECLARE(name) extern const lv_font_t name;

/** The built-in fonts: 5 and 9 pixels, 238 letters each. */
LV_FONT_DECLARE(lv_font_vorn_regular_5)
LV_FONT_DECLARE(lv_font_vorn_regular_9)

/** A font read from a card file through the file system (null when the file is missing, malformed or too
 * large to hold); free it with lv_binfont_destroy. */
lv_font_t* lv_binfont_create(const char* path);
/** The same from a file's bytes in memory. */
lv_font_t* lv_binfont_create_from_buffer(const void* data, uint32_t size);
void lv_binfont_destroy(lv_font_t* font);

/** The largest card font accepted: every table of it is held in memory. */
#define LV_BINFONT_MAX_FILE_SIZE (256u * 1024u)

#ifdef __cplusplus
}
#endif
