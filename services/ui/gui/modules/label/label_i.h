#pragma once

// The label's inside, for modules that hold labels and for the tests.

#include "label.h"

#include <widget_class.h>

#include <core/teko_string.h>
#include <font_registry.h>

#ifdef __cplusplus
extern "C" {
#endif

struct Label {
    Widget widget;
    lv_obj_t* label; /**< the inner graphics-layer label */
    TekoString* text;
    FontRegistry* font_registry;
    const lv_font_t* loaded_font; /**< taken with label_set_font, or null */
    lv_anim_t long_content_anim_template; /**< the inner label's animation style: delays of the scroll */
};

extern const lv_obj_class_t label_lvgl_class;

#ifdef __cplusplus
}
#endif
