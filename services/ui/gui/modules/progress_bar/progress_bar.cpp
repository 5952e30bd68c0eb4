#include "progress_bar.h"

#include <widget_class.h>

#include <core/check.h>

struct ProgressBar {
    Widget base;
    lv_obj_t* bar;
};

namespace {

void fill_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

const lv_obj_class_t progress_bar_fill_lvgl_class = {
    &lv_obj_class,
    fill_constructor,
    nullptr,
    nullptr,
    nullptr,
    "widget-progress-bar-fill",
    LV_PCT(0),
    LV_PCT(100),
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_obj_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

void progress_bar_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    ProgressBar* bar = reinterpret_cast<ProgressBar*>(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    bar->bar = lv_obj_class_create_obj(&progress_bar_fill_lvgl_class, obj);
    lv_obj_class_init_obj(bar->bar);
}

const lv_obj_class_t progress_bar_lvgl_class = {
    &widget_lvgl_class,
    progress_bar_constructor,
    nullptr,
    nullptr,
    nullptr,
    "widget-progress-bar",
    LV_PCT(100),
    LV_PCT(100),
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(ProgressBar),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

ProgressBar* progress_bar_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&progress_bar_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<ProgressBar*>(obj);
}

Widget* progress_bar_get_base(ProgressBar* bar) {
    teko_check(bar);
    return &bar->base;
}

void progress_bar_set_value(ProgressBar* bar, int32_t value) {
    teko_check(bar);
    if(value < 0) value = 0;
    if(value > 100) value = 100;
    lv_obj_set_size(bar->bar, LV_PCT(value), LV_PCT(100));
}
