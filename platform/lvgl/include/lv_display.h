#pragma once

// Displays: one draw buffer in direct mode (the whole frame stays in the buffer, dirty areas are redrawn in
// place, the whole buffer is flushed), a refresh timer, a theme, and four stacked roots: bottom layer, active
// screen, top layer, system layer.

#include "lv_draw.h"
#include "lv_obj.h"
#include "lv_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Refresh period of new displays, ms. */
#define LV_DEF_REFR_PERIOD 16

typedef enum {
    LV_DISPLAY_RENDER_MODE_PARTIAL,
    LV_DISPLAY_RENDER_MODE_DIRECT,
    LV_DISPLAY_RENDER_MODE_FULL,
} lv_display_render_mode_t;

typedef void (*lv_display_flush_cb_t)(lv_display_t* disp, const lv_area_t* area, uint8_t* px_map);

struct lv_theme_t {
    void (*apply_cb)(lv_theme_t* theme, lv_obj_t* obj);
    lv_theme_t* parent; /**< applied first, when set */
    void* user_data;
    lv_display_t* disp;
    const lv_font_t* font_small;
    const lv_font_t* font_normal;
    const lv_font_t* font_large;
    uint32_t flags;
};

lv_display_t* lv_display_create(int32_t hor_res, int32_t ver_res);
void lv_display_delete(lv_display_t* disp);
void lv_display_set_default(lv_display_t* disp);
lv_display_t* lv_display_get_default(void);
lv_display_t* lv_display_get_next(lv_display_t* disp);
int32_t lv_display_get_horizontal_resolution(const lv_display_t* disp);
int32_t lv_display_get_vertical_resolution(const lv_display_t* disp);
void lv_display_set_flush_cb(lv_display_t* disp, lv_display_flush_cb_t flush_cb);
/** The flush callback (or whoever it handed the frame to) calls this when the buffer may be drawn again. */
void lv_display_flush_ready(lv_display_t* disp);
bool lv_display_flush_is_last(lv_display_t* disp);
void lv_display_set_color_format(lv_display_t* disp, lv_color_format_t cf);
lv_color_format_t lv_display_get_color_format(lv_display_t* disp);
/** Only one buffer in direct mode is supported: buf2 must be null. */
void lv_display_set_buffers(lv_display_t* disp, void* buf1, void* buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode);
lv_draw_buf_t* lv_display_get_buf_active(lv_display_t* disp);
void lv_display_set_driver_data(lv_display_t* disp, void* driver_data);
void* lv_display_get_driver_data(lv_display_t* disp);
void lv_display_set_user_data(lv_display_t* disp, void* user_data);
void* lv_display_get_user_data(lv_display_t* disp);
void lv_display_set_theme(lv_display_t* disp, lv_theme_t* theme);
lv_theme_t* lv_display_get_theme(lv_display_t* disp);
lv_obj_t* lv_display_get_screen_active(lv_display_t* disp);
lv_obj_t* lv_display_get_layer_top(lv_display_t* disp);
lv_obj_t* lv_display_get_layer_sys(lv_display_t* disp);
lv_obj_t* lv_display_get_layer_bottom(lv_display_t* disp);
void lv_display_load_screen(lv_display_t* disp, lv_obj_t* scr);
lv_timer_t* lv_display_get_refr_timer(lv_display_t* disp);
void lv_display_add_event_cb(lv_display_t* disp, lv_event_cb_t cb, lv_event_code_t filter, void* user_data);
bool lv_display_remove_event_cb(lv_display_t* disp, lv_event_cb_t cb);
lv_result_t lv_display_send_event(lv_display_t* disp, lv_event_code_t code, void* param);
/** Marks a screen area dirty (null: the whole display). */
void lv_display_invalidate_area(lv_display_t* disp, const lv_area_t* area);
/** The areas still to be redrawn; for tests and views. */
uint32_t lv_display_get_invalid_count(lv_display_t* disp);
lv_display_t* lv_event_get_display(const lv_event_t* e);

static inline lv_obj_t* lv_screen_active(void) {
    return lv_display_get_screen_active(lv_display_get_default());
}
static inline lv_obj_t* lv_layer_top(void) {
    return lv_display_get_layer_top(lv_display_get_default());
}
static inline lv_obj_t* lv_layer_sys(void) {
    return lv_display_get_layer_sys(lv_display_get_default());
}
static inline lv_obj_t* lv_layer_bottom(void) {
    return lv_display_get_layer_bottom(lv_display_get_default());
}
void lv_screen_load(lv_obj_t* scr);

/** Refreshes a display (all when null) now: layout, redraw of the dirty areas, flush. */
void lv_refr_now(lv_display_t* disp);
/** The display being refreshed, or null: drawing code outside a refresh sets it for the time it draws. */
lv_display_t* lv_refr_get_disp_refreshing(void);
void lv_refr_set_disp_refreshing(lv_display_t* disp);

void lv_theme_apply(lv_obj_t* obj);
lv_theme_t* lv_theme_get_from_obj(lv_obj_t* obj);

#ifdef __cplusplus
}
#endif
