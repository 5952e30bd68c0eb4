#pragma once

// State and helpers shared by the layer's sources.

#include "lvgl.h"

#define LV_INV_BUF_SIZE 32

struct lv_display_t {
    lv_display_t* next;
    int32_t hor_res, ver_res;
    lv_display_flush_cb_t flush_cb;
    lv_color_format_t color_format;
    lv_draw_buf_t buf;
    bool has_buf;
    lv_display_render_mode_t render_mode;
    volatile bool flushing;
    bool rendering;
    void* driver_data;
    void* user_data;
    lv_theme_t* theme;
    lv_obj_t* bottom_layer;
    lv_obj_t* act_scr;
    lv_obj_t* top_layer;
    lv_obj_t* sys_layer;
    lv_obj_t** screens;
    uint32_t screen_cnt;
    lv_timer_t* refr_timer;
    lv_area_t inv_areas[LV_INV_BUF_SIZE];
    uint32_t inv_p;
    lv_event_list_t event_list;
};

struct lv_group_t {
    lv_obj_t** objs;
    uint32_t count;
    uint32_t capacity;
    lv_obj_t* focused;
    bool wrap;
    bool editing;
};

struct LvGlobal {
    bool initialized;
    lv_mutex_t lock;
    lv_lock_taken_cb_t lock_taken_cb;
    void* lock_taken_data;
    lv_tick_get_cb_t tick_cb;
    uint32_t own_tick;
    lv_delay_cb_t delay_cb;
    lv_log_print_g_cb_t log_cb;
    lv_timer_t* timers;
    bool timers_enabled;
    bool timer_list_changed;
    lv_anim_t* anims;
    lv_timer_t* anim_timer;
    bool anim_list_changed;
    lv_display_t* displays;
    lv_display_t* default_display;
    lv_display_t* disp_refreshing;
    lv_group_t* default_group;
    lv_event_t* event_stack;
    lv_obj_t** async_delete;
    uint32_t async_delete_cnt;
    uint32_t async_delete_capacity;
    lv_timer_t* async_timer;
};

extern LvGlobal lv_global;

// Events
void lv_event_list_add(lv_event_list_t* list, lv_event_cb_t cb, lv_event_code_t filter, void* user_data,
                       lv_event_dsc_t** out);
bool lv_event_list_remove_cb(lv_event_list_t* list, lv_event_cb_t cb);
void lv_event_list_free(lv_event_list_t* list);
/** Calls the matching callbacks; false when the target was deleted meanwhile. */
bool lv_event_list_run(lv_event_list_t* list, lv_event_t* e);
void lv_event_push(lv_event_t* e);
void lv_event_pop(lv_event_t* e);
void lv_event_mark_deleted(void* target);

// Objects
lv_obj_t* lv_obj_create_screen(lv_display_t* disp);
void lv_obj_style_changed_deep(lv_obj_t* obj);
bool lv_obj_is_layout_positioned(const lv_obj_t* obj);
void lv_obj_draw(lv_obj_t* obj, lv_layer_t* layer, lv_opa_t parent_opa);
void lv_obj_scrollbar_invalidate(lv_obj_t* obj);
void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver);
void lv_obj_readjust_scroll(lv_obj_t* obj);
void lv_obj_move_children_by(lv_obj_t* obj, int32_t dx, int32_t dy, bool ignore_floating);
void lv_obj_layout_screen(lv_obj_t* scr);
void lv_group_obj_deleted(lv_obj_t* obj);
void lv_anim_var_deleted(void* var);
void lv_display_screen_deleted(lv_obj_t* scr);

// Drawing helpers
// Inline: the renderer calls it for every pixel it draws.
inline lv_opa_t lv_opa_mix(lv_opa_t a, lv_opa_t b) {
    if(a == LV_OPA_COVER) return b;
    if(b == LV_OPA_COVER) return a;
    return lv_opa_t((a * b + 127) / 255);
}
void lv_draw_rect_from_obj(lv_obj_t* obj, lv_part_t part, lv_draw_rect_dsc_t* dsc);

static inline int32_t lv_clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
static inline int32_t lv_max(int32_t a, int32_t b) {
    return a > b ? a : b;
}
static inline int32_t lv_min(int32_t a, int32_t b) {
    return a < b ? a : b;
}
/** One pixel of a destination buffer blended with colour `c` at opacity `a` (normal blending). */
void lv_draw_blend_px(uint8_t* p, lv_color_format_t cf, lv_color_t c, uint8_t a);
void lv_draw_layer_mask_round(lv_layer_t* layer, const lv_area_t* coords, int32_t radius);
extern lv_opa_t lv_draw_obj_opa;

// Text
/** The next drawn letter from byte *i (before `end`), passing over recolour commands when the flag says so:
 * a command sets *color and *run to 1, a closing '#' sets *run to 0 ("##" is a '#'). 0 at the end. */
uint32_t lv_text_next_drawn(const char* txt, uint32_t* i, uint32_t end, lv_text_flag_t flag, lv_color_t* color,
                            int* run);
