#pragma once

// Text: UTF-8 decoding, measuring and line breaking with a font, letter and line spacing, and the inline
// colour commands "#RRGGBB text#".

#include "lv_font.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_RECOLOR = 0x01, /**< "#RRGGBB text#" colours a run; the commands take no room */
    LV_TEXT_FLAG_EXPAND = 0x02, /**< never break lines for the width */
    LV_TEXT_FLAG_FIT = 0x04, /**< the given width is the content's own */
} lv_text_flag_enum_t;
typedef uint8_t lv_text_flag_t;

/** Free to use as lv_text_get_size's max_width: lines break only at line breaks. */
#define LV_COORD_MAX_TEXT LV_COORD_MAX

/** The code point starting at byte *i (advanced past it). Malformed or truncated sequences give U+FFFD and
 * advance one byte, so every byte is visited and decoding never reads past a 0 byte. */
uint32_t lv_text_encoded_next(const char* txt, uint32_t* i);
/** Byte length of the sequence starting at `txt`, 1 for a stray byte. */
uint32_t lv_text_encoded_size(const char* txt);
/** Number of code points in the 0-terminated text. */
uint32_t lv_text_get_encoded_length(const char* txt);

/** Parses "#RRGGBB " at txt: true and the colour when it is a colour command (8 bytes long). */
bool lv_text_parse_recolor(const char* txt, lv_color_t* color);

/** Width of `length` bytes of text on one line: advances with kerning, letter_space between letters;
 * recolour commands count nothing when the flag says so. */
int32_t lv_text_get_width(const char* txt, uint32_t length, const lv_font_t* font, int32_t letter_space,
                          lv_text_flag_t flag);

/** Bytes of the line that starts at `txt` when lines are at most max_width wide: up to and including a line
 * break, or up to the last break opportunity (spaces and "-,.;:!?/" after which a line may end) that fits;
 * a word that does not fit alone is cut between letters. Never 0 unless the text is empty. `used_width`
 * (or null) gets the line's width without its trailing spaces and line break. */
uint32_t lv_text_get_next_line(const char* txt, const lv_font_t* font, int32_t letter_space, int32_t max_width,
                               int32_t* used_width, lv_text_flag_t flag);

/** The size of the text laid out in lines at most max_width wide: the widest line, and line count times the
 * line height plus line_space between lines. An empty text is one empty line. */
void lv_text_get_size(lv_point_t* size_res, const char* text, const lv_font_t* font, int32_t letter_space,
                      int32_t line_space, int32_t max_width, lv_text_flag_t flag);

#ifdef __cplusplus
}
#endif
