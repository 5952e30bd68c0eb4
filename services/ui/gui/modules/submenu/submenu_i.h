#pragma once

#include "submenu.h"

#include <menu_base.h>

struct Submenu {
    MenuBase base;
    lv_anim_t item_anim_template; /**< the rows' label scroll */
};

typedef struct {
    lv_obj_t obj;
    lv_obj_t* cursor;
    lv_obj_t* primary_label;
    lv_obj_t* auxiliary_label;
    uint32_t index;
    SubmenuItemCallback callback;
    void* context;
    bool awaits_lazy_setup; /**< until first focused */
} SubmenuItem;

extern "C" {
extern const lv_obj_class_t submenu_lvgl_class;
extern const lv_obj_class_t submenu_item_lvgl_class;
extern const lv_obj_class_t submenu_cursor_lvgl_class;
}
