#pragma once

// Software rendering into draw buffers: rectangles (fill with gradients, border, outline, rounded corners)
// and image blits (L8, A8, AL88, RGB888, ARGB8888) with opacity, recolour, blend modes and nearest-neighbour
// scaling. Every primitive is clipped to the layer's clip area.

#include "lv_style.h"
#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LV_IMAGE_HEADER_MAGIC 0x19

typedef struct {
    uint32_t magic : 8;
    uint32_t cf : 8;
    uint32_t flags : 16;
    uint32_t w : 16;
    uint32_t h : 16;
    uint32_t stride : 16; /**< bytes of one row */
    uint32_t reserved : 16;
} lv_image_header_t;

typedef struct {
    lv_image_header_t header;
    uint32_t data_size;
    const uint8_t* data;
} lv_image_dsc_t;

typedef struct {
    lv_image_header_t header;
    uint32_t data_size;
    uint8_t* data;
} lv_draw_buf_t;

/** Sets up a buffer over `data`; a stride of 0 means width x bytes per pixel. */
void lv_draw_buf_init(lv_draw_buf_t* buf, uint32_t w, uint32_t h, lv_color_format_t cf, uint32_t stride, void* data,
                      uint32_t data_size);
lv_draw_buf_t* lv_draw_buf_create(uint32_t w, uint32_t h, lv_color_format_t cf, uint32_t stride);
void lv_draw_buf_destroy(lv_draw_buf_t* buf);
/** Clears an area (relative to the buffer, null for all) to transparent or black. */
void lv_draw_buf_clear(lv_draw_buf_t* buf, const lv_area_t* area);

struct lv_layer_t {
    lv_draw_buf_t* draw_buf;
    lv_area_t buf_area; /**< the screen area the buffer's first pixel and size stand for */
    lv_area_t _clip_area; /**< drawing is limited to this screen area */
    lv_color_format_t color_format;
    lv_layer_t* parent;
};

/** A layer over a whole buffer whose top-left pixel is screen (0, 0). */
void lv_layer_init_draw_buf(lv_layer_t* layer, lv_draw_buf_t* buf);

typedef struct {
    lv_opa_t base_opa; /**< multiplies every opacity below */
    int32_t radius;
    lv_blend_mode_t blend_mode;
    lv_color_t bg_color;
    lv_opa_t bg_opa;
    lv_grad_dsc_t bg_grad; /**< used when its direction is not none */
    lv_color_t border_color;
    int32_t border_width;
    lv_opa_t border_opa;
    lv_border_side_t border_side;
    lv_color_t outline_color;
    int32_t outline_width;
    int32_t outline_pad;
    lv_opa_t outline_opa;
} lv_draw_rect_dsc_t;

void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* dsc);
void lv_draw_rect(lv_layer_t* layer, const lv_draw_rect_dsc_t* dsc, const lv_area_t* coords);

typedef struct {
    const void* src; /**< an lv_image_dsc_t (or lv_draw_buf_t) */
    lv_opa_t opa;
    lv_color_t recolor;
    lv_opa_t recolor_opa;
    int32_t scale_x; /**< 256 is the image's own size */
    int32_t scale_y;
    lv_point_t pivot; /**< relative to the image's top-left corner */
    lv_blend_mode_t blend_mode;
} lv_draw_image_dsc_t;

void lv_draw_image_dsc_init(lv_draw_image_dsc_t* dsc);
/** Draws the image whose unscaled top-left corner is coords' top-left; scaling maps it around the pivot and
 * picks the nearest source pixel. A8 images take the recolour colour. */
void lv_draw_image(lv_layer_t* layer, const lv_draw_image_dsc_t* dsc, const lv_area_t* coords);

/** Blends a layer's ARGB8888 buffer (over `area`) into `dst` with an opacity and a blend mode. */
void lv_draw_layer(lv_layer_t* dst, const lv_layer_t* src, lv_opa_t opa, lv_blend_mode_t blend_mode);

#ifdef __cplusplus
}
#endif
