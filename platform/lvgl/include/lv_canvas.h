#pragma once

// Canvases: an object showing a pixel buffer the caller owns (ARGB8888, RGB888, L8, A8, AL88 or I1 with a
// two-colour palette in front of its rows), pixel access, and a layer for drawing rectangles and pictures into
// the buffer (ARGB8888, RGB888 and L8 buffers).

#include "lv_draw.h"
#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const lv_obj_class_t lv_canvas_class;

lv_obj_t* lv_canvas_create(lv_obj_t* parent);
/** The buffer must hold the palette (I1) and h rows of the format's smallest stride. */
void lv_canvas_set_buffer(lv_obj_t* obj, void* buf, int32_t w, int32_t h, lv_color_format_t cf);
void lv_canvas_set_draw_buf(lv_obj_t* obj, lv_draw_buf_t* draw_buf);
lv_draw_buf_t* lv_canvas_get_draw_buf(lv_obj_t* obj);
/** Writes one pixel and invalidates it; outside the buffer nothing happens. ARGB8888 takes the colour and
 * `opa` as alpha, RGB888 the colour, L8 its grey, A8 the opacity, AL88 both, I1 the index in the colour's
 * blue byte (0 or 1). */
void lv_canvas_set_px(lv_obj_t* obj, int32_t x, int32_t y, lv_color_t color, lv_opa_t opa);
/** The same without invalidation, for many writes followed by one lv_obj_invalidate. */
void lv_canvas_set_px_no_invalidate(lv_obj_t* obj, int32_t x, int32_t y, lv_color_t color, lv_opa_t opa);
/** The pixel as colour and alpha (I1 through its palette); zero outside the buffer. */
lv_color32_t lv_canvas_get_px(lv_obj_t* obj, int32_t x, int32_t y);
void lv_canvas_set_palette(lv_obj_t* obj, uint8_t index, lv_color32_t color);
/** Every pixel as lv_canvas_set_px would write it. */
void lv_canvas_fill_bg(lv_obj_t* obj, lv_color_t color, lv_opa_t opa);
/** A layer over the whole buffer, whose top-left pixel is (0, 0); drawing is done at once. */
void lv_canvas_init_layer(lv_obj_t* obj, lv_layer_t* layer);
/** Ends drawing on the layer and invalidates the canvas. */
void lv_canvas_finish_layer(lv_obj_t* obj, lv_layer_t* layer);

#ifdef __cplusplus
}
#endif
