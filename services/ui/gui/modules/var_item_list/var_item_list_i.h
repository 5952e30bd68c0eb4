#pragma once

#include "var_item_list.h"

#include <menu_base.h>

#include <string>
#include <vector>

struct VarItemEditor {
    lv_obj_t obj;
    lv_obj_t* arrow_left;
    lv_obj_t* text;
    lv_obj_t* arrow_right;
    int32_t min, max;
    uint32_t step;
    int32_t value;
    uint32_t flags;
    std::string* suffix; /**< null when none */
    std::vector<std::string>* choices; /**< null unless a selector */
    VarItemChangeCallback callback;
    void* context;
    VarItemType type;
};

struct VarItem {
    Widget widget;
    lv_obj_t* cursor;
    lv_obj_t* label_box;
    lv_obj_t* label;
    VarItemEditor* editor;
    lv_label_long_mode_t label_long_mode; /**< while the row is not focused */
    bool do_draw_fader;
};

struct VarItemList {
    MenuBase base;
    VarItemEditor* edited; /**< null while browsing */
};

extern "C" {
extern const lv_obj_class_t var_item_list_lvgl_class;
extern const lv_obj_class_t var_item_lvgl_class;
extern const lv_obj_class_t var_item_editor_lvgl_class;
extern const lv_obj_class_t var_item_cursor_lvgl_class;
extern const lv_obj_class_t var_item_arrow_lvgl_class;
}

/** Fills the editor's text and arrow states from its value. */
void var_item_editor_update(VarItemEditor* editor);
