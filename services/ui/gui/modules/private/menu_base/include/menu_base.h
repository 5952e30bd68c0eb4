#pragma once

// The base of the list modules: a column of rows that are the members of the list's focus group (no wrap), in
// the order they were added.

#include <widget_class.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    Widget base;
    lv_group_t* group;
} MenuBase;

extern const lv_obj_class_t menu_base_lvgl_class;

/** Runs a row's own action (Ok or Start on the focused row). */
typedef void (*MenuBaseActivate)(lv_obj_t* row);

/** The keys of the menus, Short events only: Up focuses the next row, Down the previous (no wrap), Ok and Start
 * activate the focused row; those are consumed, any other key or event type is not. */
bool menu_base_handle_input(MenuBase* menu, const InputEvent* event, MenuBaseActivate activate);

/** The thumb follows the focused row while the list snaps its scroll; false (the default thumb) otherwise. */
bool menu_base_draw_scrollbar_thumb(lv_obj_t* obj, lv_layer_t* layer, const lv_area_t* track);

#ifdef __cplusplus
}
#endif
