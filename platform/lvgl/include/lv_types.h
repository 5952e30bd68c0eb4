#pragma once

// Basic types of the graphics layer: coordinates and their special values, areas, colours and pixel formats.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_RESULT_INVALID = 0, /**< the object was deleted by the handler: touch it no more */
    LV_RESULT_OK,
} lv_result_t;

typedef uint8_t lv_opa_t;
#define LV_OPA_TRANSP 0
#define LV_OPA_0 0
#define LV_OPA_10 25
#define LV_OPA_20 51
#define LV_OPA_30 76
#define LV_OPA_40 102
#define LV_OPA_50 127
#define LV_OPA_60 153
#define LV_OPA_70 178
#define LV_OPA_80 204
#define LV_OPA_90 229
#define LV_OPA_100 255
#define LV_OPA_COVER 255
/** Below this an opacity draws nothing; above the cover limit it counts as opaque. */
#define LV_OPA_MIN 2
#define LV_OPA_MAX 253

// Coordinates are 32-bit; bit 29 marks a special value (percent or content size) instead of pixels.
#define LV_COORD_TYPE_SHIFT 29
#define LV_COORD_TYPE_SPEC (1 << LV_COORD_TYPE_SHIFT)
#define LV_COORD_MAX ((1 << LV_COORD_TYPE_SHIFT) - 1)
#define LV_COORD_MIN (-LV_COORD_MAX)
#define LV_COORD_IS_SPEC(x) ((((x)&LV_COORD_TYPE_SPEC) != 0) && (x) > 0)
#define LV_COORD_GET_SPEC(x) ((x) & ~LV_COORD_TYPE_SPEC)
#define LV_COORD_SET_SPEC(x) ((x) < 0 ? ((-(x) + 1000) | LV_COORD_TYPE_SPEC) : ((x) | LV_COORD_TYPE_SPEC))
#define LV_PCT_STORED_MAX 1000
/** x percent of the parent's content size (-1000 to 1000). */
#define LV_PCT(x) LV_COORD_SET_SPEC(x)
#define LV_COORD_IS_PCT(x) (LV_COORD_IS_SPEC(x) && LV_COORD_GET_SPEC(x) <= 2000)
#define LV_COORD_GET_PCT(x)                                                                                            \
    (LV_COORD_GET_SPEC(x) > LV_PCT_STORED_MAX ? LV_PCT_STORED_MAX - LV_COORD_GET_SPEC(x) : LV_COORD_GET_SPEC(x))
/** As large as the children (and the object's own content) need. */
#define LV_SIZE_CONTENT LV_COORD_SET_SPEC(2001)

typedef struct {
    int32_t x, y;
} lv_point_t;

/** Inclusive corners. */
typedef struct {
    int32_t x1, y1, x2, y2;
} lv_area_t;

void lv_area_set(lv_area_t* area, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
static inline int32_t lv_area_get_width(const lv_area_t* area) {
    return area->x2 - area->x1 + 1;
}
static inline int32_t lv_area_get_height(const lv_area_t* area) {
    return area->y2 - area->y1 + 1;
}
/** The overlap of two areas in `out`; false (and `out` undefined) when they do not overlap. */
bool lv_area_intersect(lv_area_t* out, const lv_area_t* a, const lv_area_t* b);
void lv_area_join(lv_area_t* out, const lv_area_t* a, const lv_area_t* b);
bool lv_area_is_in(const lv_area_t* inner, const lv_area_t* outer);
bool lv_area_is_on(const lv_area_t* a, const lv_area_t* b);
void lv_area_move(lv_area_t* area, int32_t dx, int32_t dy);
static inline void lv_area_copy(lv_area_t* dst, const lv_area_t* src) {
    *dst = *src;
}

/** A colour in the layer's byte order: blue, green, red. */
typedef struct {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} lv_color_t;

typedef struct {
    uint8_t blue, green, red, alpha;
} lv_color32_t;

typedef enum {
    LV_COLOR_FORMAT_UNKNOWN = 0x00,
    LV_COLOR_FORMAT_RAW = 0x01,
    LV_COLOR_FORMAT_RAW_ALPHA = 0x02,
    LV_COLOR_FORMAT_L8 = 0x06,
    LV_COLOR_FORMAT_I1 = 0x07,
    LV_COLOR_FORMAT_I2 = 0x08,
    LV_COLOR_FORMAT_I4 = 0x09,
    LV_COLOR_FORMAT_I8 = 0x0A,
    LV_COLOR_FORMAT_A1 = 0x0B,
    LV_COLOR_FORMAT_A2 = 0x0C,
    LV_COLOR_FORMAT_A4 = 0x0D,
    LV_COLOR_FORMAT_A8 = 0x0E,
    LV_COLOR_FORMAT_RGB888 = 0x0F,
    LV_COLOR_FORMAT_ARGB8888 = 0x10,
    LV_COLOR_FORMAT_XRGB8888 = 0x11,
    LV_COLOR_FORMAT_RGB565 = 0x12,
    LV_COLOR_FORMAT_ARGB8565 = 0x13,
    LV_COLOR_FORMAT_RGB565A8 = 0x14,
    LV_COLOR_FORMAT_AL88 = 0x15,
} lv_color_format_t;

/** Bytes per pixel of a byte-aligned format; 0 for the packed and unknown ones. */
uint32_t lv_color_format_get_size(lv_color_format_t cf);
bool lv_color_format_has_alpha(lv_color_format_t cf);

static inline lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b) {
    lv_color_t c = {b, g, r};
    return c;
}
static inline lv_color_t lv_color_hex(uint32_t rgb) {
    return lv_color_make((uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb);
}
lv_color_t lv_color_hex3(uint32_t rgb);
static inline lv_color_t lv_color_white(void) {
    return lv_color_make(255, 255, 255);
}
static inline lv_color_t lv_color_black(void) {
    return lv_color_make(0, 0, 0);
}
static inline uint32_t lv_color_to_u32(lv_color_t c) {
    return 0xFF000000u | ((uint32_t)c.red << 16) | ((uint32_t)c.green << 8) | c.blue;
}
static inline bool lv_color_eq(lv_color_t a, lv_color_t b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
/** `mix` 255 gives c1, 0 gives c2; each channel rounded to nearest. */
lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix);
/** Towards black: 0 keeps the colour, 255 gives black. */
lv_color_t lv_color_darken(lv_color_t c, lv_opa_t level);
/** Towards white: 0 keeps the colour, 255 gives white. */
lv_color_t lv_color_lighten(lv_color_t c, lv_opa_t level);
/** The grey of an 8-bit grey display: (77 r + 150 g + 29 b) / 256. */
static inline uint8_t lv_color_luminance(lv_color_t c) {
    return (uint8_t)((77u * c.red + 150u * c.green + 29u * c.blue) >> 8);
}

typedef enum {
    LV_BLEND_MODE_NORMAL,
    LV_BLEND_MODE_ADDITIVE,
    LV_BLEND_MODE_SUBTRACTIVE,
    LV_BLEND_MODE_MULTIPLY,
    LV_BLEND_MODE_DIFFERENCE,
} lv_blend_mode_t;

typedef enum {
    LV_GRAD_DIR_NONE,
    LV_GRAD_DIR_VER,
    LV_GRAD_DIR_HOR,
} lv_grad_dir_t;

#define LV_GRADIENT_MAX_STOPS 4

typedef struct {
    lv_color_t color;
    lv_opa_t opa;
    uint8_t frac; /**< position 0 to 255 along the object */
} lv_grad_stop_t;

typedef struct {
    lv_grad_stop_t stops[LV_GRADIENT_MAX_STOPS];
    uint8_t stops_count;
    lv_grad_dir_t dir;
} lv_grad_dsc_t;

void lv_grad_init_stops(lv_grad_dsc_t* grad, const lv_color_t colors[], const lv_opa_t opa[], const uint8_t fracs[],
                        int num_stops);
void lv_grad_horizontal_init(lv_grad_dsc_t* grad);
void lv_grad_vertical_init(lv_grad_dsc_t* grad);

typedef enum {
    LV_ALIGN_DEFAULT = 0,
    LV_ALIGN_TOP_LEFT,
    LV_ALIGN_TOP_MID,
    LV_ALIGN_TOP_RIGHT,
    LV_ALIGN_BOTTOM_LEFT,
    LV_ALIGN_BOTTOM_MID,
    LV_ALIGN_BOTTOM_RIGHT,
    LV_ALIGN_LEFT_MID,
    LV_ALIGN_RIGHT_MID,
    LV_ALIGN_CENTER,
    LV_ALIGN_OUT_TOP_LEFT,
    LV_ALIGN_OUT_TOP_MID,
    LV_ALIGN_OUT_TOP_RIGHT,
    LV_ALIGN_OUT_BOTTOM_LEFT,
    LV_ALIGN_OUT_BOTTOM_MID,
    LV_ALIGN_OUT_BOTTOM_RIGHT,
    LV_ALIGN_OUT_LEFT_TOP,
    LV_ALIGN_OUT_LEFT_MID,
    LV_ALIGN_OUT_LEFT_BOTTOM,
    LV_ALIGN_OUT_RIGHT_TOP,
    LV_ALIGN_OUT_RIGHT_MID,
    LV_ALIGN_OUT_RIGHT_BOTTOM,
} lv_align_t;

typedef enum {
    LV_DIR_NONE = 0x00,
    LV_DIR_LEFT = 0x01,
    LV_DIR_RIGHT = 0x02,
    LV_DIR_TOP = 0x04,
    LV_DIR_BOTTOM = 0x08,
    LV_DIR_HOR = 0x03,
    LV_DIR_VER = 0x0C,
    LV_DIR_ALL = 0x0F,
} lv_dir_t;

typedef enum {
    LV_ANIM_OFF,
    LV_ANIM_ON,
} lv_anim_enable_t;

typedef struct lv_obj_t lv_obj_t;
typedef struct lv_obj_class_t lv_obj_class_t;
typedef struct lv_display_t lv_display_t;
typedef struct lv_group_t lv_group_t;
typedef struct lv_timer_t lv_timer_t;
typedef struct lv_anim_t lv_anim_t;
typedef struct lv_event_t lv_event_t;
typedef struct lv_layer_t lv_layer_t;
typedef struct lv_theme_t lv_theme_t;
typedef struct lv_font_t lv_font_t;

#ifdef __cplusplus
}
#endif
