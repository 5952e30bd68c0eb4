#include "rectangle.h"

#include <widget_class.h>

#include <core/check.h>

struct RectangleWidget {
    Widget base;
};

namespace {

lv_color_t to_lv(Color c) {
    return lv_color_make(c.r, c.g, c.b);
}

const lv_obj_class_t rectangle_widget_lvgl_class = {
    &widget_lvgl_class,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "widget-rectangle",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(RectangleWidget),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

RectangleWidget* rectangle_widget_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&rectangle_widget_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<RectangleWidget*>(obj);
}

void rectangle_widget_free(RectangleWidget* rect) {
    teko_check(rect);
    lv_obj_delete(&rect->base.obj);
}

Widget* rectangle_widget_get_base(RectangleWidget* rect) {
    teko_check(rect);
    return &rect->base;
}

void rectangle_widget_set_size(RectangleWidget* rect, int32_t width, int32_t height, int32_t radius) {
    teko_check(rect);
    lv_obj_t* obj = &rect->base.obj;
    lv_obj_set_size(obj, width, height);
    lv_obj_set_style_radius(obj, radius, LV_PART_MAIN);
}

void rectangle_widget_set_background(RectangleWidget* rect, RectangleWidgetBackgroundType type, Color first,
                                     Color second) {
    teko_check(rect);
    teko_check(type <= RectangleWidgetBackgroundGradientV);
    lv_obj_t* obj = &rect->base.obj;
    if(type == RectangleWidgetBackgroundNone) {
        lv_obj_set_style_bg_opa(obj, LV_OPA_TRANSP, LV_PART_MAIN);
        return;
    }
    lv_obj_set_style_bg_color(obj, to_lv(first), LV_PART_MAIN);
    if(type == RectangleWidgetBackgroundSolid) {
        lv_obj_set_style_bg_opa(obj, first.a, LV_PART_MAIN);
        lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_NONE, LV_PART_MAIN);
        return;
    }
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_bg_main_opa(obj, first.a, LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(obj, type == RectangleWidgetBackgroundGradientH ? LV_GRAD_DIR_HOR : LV_GRAD_DIR_VER,
                                 LV_PART_MAIN);
    lv_obj_set_style_bg_grad_color(obj, to_lv(second), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_opa(obj, second.a, LV_PART_MAIN);
}

void rectangle_widget_set_border(RectangleWidget* rect, int32_t width, Color color) {
    teko_check(rect);
    lv_obj_t* obj = &rect->base.obj;
    lv_obj_set_style_border_width(obj, width, LV_PART_MAIN);
    lv_obj_set_style_border_color(obj, to_lv(color), LV_PART_MAIN);
    lv_obj_set_style_border_opa(obj, color.a, LV_PART_MAIN);
}
