#pragma once

// What the indicators share: their class shape and a centred image inside.

#include "status_indicators.h"

#include <widget_class.h>

#include <core/check.h>

namespace status_indicator {

constexpr lv_obj_class_t make_class(const char* name, void (*constructor)(const lv_obj_class_t*, lv_obj_t*),
                                    uint32_t size) {
    lv_obj_class_t c = {};
    c.base_class = &widget_lvgl_class;
    c.constructor_cb = constructor;
    c.name = name;
    c.width_def = LV_PCT(100);
    c.height_def = LV_SIZE_CONTENT;
    c.editable = LV_OBJ_CLASS_EDITABLE_INHERIT;
    c.group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT;
    c.instance_size = size;
    c.theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE;
    return c;
}

inline lv_obj_t* centred_image(lv_obj_t* parent, const char* source) {
    lv_obj_t* image = lv_image_create(parent);
    lv_image_set_src(image, source);
    lv_obj_align(image, LV_ALIGN_CENTER, 0, 0);
    return image;
}

inline lv_obj_t* create(const lv_obj_class_t* cls, Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(cls, &parent->obj);
    lv_obj_class_init_obj(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    return obj;
}

} // namespace status_indicator
