/*
 * Private layout of the dialog and its options, with the LVGL classes their objects are created
 * from.
 */
#pragma once

#include "dialog.h"

#include <widget_class.h>

typedef struct {
    /* Must stay first: the option's LVGL object is cast to DialogOption in its constructor, its
       events and the key handling. */
    lv_obj_t obj;
    lv_obj_t* label;
    lv_obj_t* arrow;
    uint8_t index;
} DialogOption;

struct Dialog {
    Widget widget;
    lv_obj_t* icon;
    lv_obj_t* text_cont;
    lv_obj_t* text_main;
    lv_obj_t* text_sub;
    lv_obj_t* options_cont;
    lv_group_t* options_group;
    DialogOption* options[2];
    DialogCallback callback;
    void* context;
};

extern "C" {
extern const lv_obj_class_t dialog_lvgl_class;
extern const lv_obj_class_t dialog_option_lvgl_class;
extern const lv_obj_class_t dialog_text_lvgl_class;
extern const lv_obj_class_t dialog_text_sub_lvgl_class;
extern const lv_obj_class_t dialog_cursor_lvgl_class;
}
