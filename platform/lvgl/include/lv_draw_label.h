#pragma once

// Text drawing: lines laid out in an area, aligned, spaced, with inline colour runs and an offset for
// scrolling; glyph coverage of 1, 2, 4 or 8 bits blended with the text colour and opacity.

#include "lv_draw.h"
#include "lv_text.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* text;
    const lv_font_t* font;
    lv_color_t color;
    lv_opa_t opa;
    int32_t letter_space;
    int32_t line_space;
    lv_text_align_t align; /**< auto is left */
    lv_text_flag_t flag;
    int32_t ofs_x, ofs_y; /**< the text moved against its area (scrolling) */
    /** With a width: lines are laid out in that width instead of the area's (the second copy of a circular
     * scroll, or a text measured once); 0 for the area's width. */
    int32_t layout_width;
} lv_draw_label_dsc_t;

void lv_draw_label_dsc_init(lv_draw_label_dsc_t* dsc);
/** Draws the text in `coords` (clipped to it and the layer's clip area). */
void lv_draw_label(lv_layer_t* layer, const lv_draw_label_dsc_t* dsc, const lv_area_t* coords);
/** One letter whose pen position is `pos` (top of the line at pos.y). */
void lv_draw_letter(lv_layer_t* layer, const lv_draw_label_dsc_t* dsc, const lv_point_t* pos, uint32_t letter);

#ifdef __cplusplus
}
#endif
