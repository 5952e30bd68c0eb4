#pragma once

// The themes style widgets by exact class, so a widget of a class of its own gets no font for the plain labels it
// holds; it takes its display theme's normal font for them to inherit.

#include <lvgl.h>

inline void vorn_widget_use_theme_font(lv_obj_t* obj) {
    const lv_theme_t* theme = lv_theme_get_from_obj(obj);
    if(theme && theme->font_normal) lv_obj_set_style_text_font(obj, theme->font_normal, LV_PART_MAIN);
}
