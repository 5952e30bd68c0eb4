/*
 * Lays out the menu and its rows, and declares their LVGL classes so that other code can style or
 * inspect them.
 */
#pragma once

#include "menu.h"

#include <anim_player.h>
#include <menu_base.h>

struct Menu {
    MenuBase base;
};

typedef struct {
    /* Must stay first: rows are cast between lv_obj_t and MenuItem. */
    lv_obj_t obj;
    lv_obj_t* icon;
    AnimPlayer* icon_animated;
    lv_obj_t* label;
    lv_obj_t* sub_label;
    lv_obj_t* arrow;
    uint32_t index;
    MenuItemCallback callback;
    void* context;
} MenuItem;

extern "C" {
extern const lv_obj_class_t menu_lvgl_class;
extern const lv_obj_class_t menu_item_lvgl_class;
extern const lv_obj_class_t menu_icon_lvgl_class;
extern const lv_obj_class_t menu_icon_animated_lvgl_class;
extern const lv_obj_class_t menu_sublabel_lvgl_class;
extern const lv_obj_class_t menu_arrow_lvgl_class;
}
