#pragma once

// The base of the list modules: a column of rows that are the members of the list's focus group (no wrap), in
// the order they were added.

#include <widget_i.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    Widget base;
    lv_group_t* group;
} MenuBase;

extern const lv_obj_class_t menu_base_lvgl_class;

/** The thumb follows the focused row while the list snaps its scroll; false (the default thumb) otherwise. */
bool menu_base_draw_scrollbar_thumb(lv_obj_t* obj, lv_layer_t* layer, const lv_area_t* track);

#ifdef __cplusplus
}
#endif
