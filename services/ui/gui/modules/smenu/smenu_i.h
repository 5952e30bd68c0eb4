#pragma once

#include "smenu.h"

#include <widget_class.h>

#include <string>
#include <vector>

struct SMenu {
    Widget widget;
    lv_group_t* items_group;
    SMenuItemCursorState standby_cursor_state; /**< of rows without the focus */
    bool is_cursor_enabled;
};

struct SMenuItem {
    Widget widget;
    lv_obj_t* cursor_label;
    lv_obj_t* left_container;
    lv_obj_t* right_container;
    SMenuItemCallback callback;
    bool do_draw_fader;
    bool is_active; /**< has the focus */
};

struct SMenuItemSimple {
    SMenuItem base;
    lv_obj_t* primary_label;
    lv_obj_t* auxiliary_label;
    lv_obj_t* arrow_label;
    lv_label_long_mode_t standby_long_mode;
};

typedef enum {
    SMenuEditableSwitch,
    SMenuEditableSpinbox,
    SMenuEditableSelector,
} SMenuEditableKind;

struct SMenuItemEditable {
    SMenuItem base;
    lv_obj_t* primary_label;
    lv_obj_t* left_arrow_label;
    lv_obj_t* value_label;
    lv_obj_t* right_arrow_label;
    lv_label_long_mode_t standby_long_mode;
    int32_t min, max, value, step;
    SMenuEditableKind kind;
    std::string* suffix; /**< spin box: null when none */
    std::vector<std::string>* choices; /**< selector */
};

/** The first widget-specific flag marks the right container's child that takes the width the others leave. */
#define SMENU_FLEXIBLE_FLAG LV_OBJ_FLAG_WIDGET_1

extern "C" {
extern const lv_obj_class_t smenu_lvgl_class;
extern const lv_obj_class_t smenu_item_lvgl_class;
extern const lv_obj_class_t smenu_item_right_container_lvgl_class;
extern const lv_obj_class_t smenu_item_simple_lvgl_class;
extern const lv_obj_class_t smenu_item_editable_lvgl_class;
}

void smenu_item_editable_increment(SMenuItemEditable* item);
void smenu_item_editable_decrement(SMenuItemEditable* item);
bool smenu_item_editable_is_edited(const SMenuItemEditable* item);
