#include "status_view.h"

#include <anim_player.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>
#include <font_registry.h>

#include <initializer_list>

#define STATUS_VIEW_PATH_REGULAR_7 "/ext/apps_assets/shared/fonts/vorn_regular_7.font"

extern "C" const lv_obj_class_t status_view_lvgl_class;

struct StatusView {
    Widget widget;
    Widget* internal_container;
    lv_obj_t* icon_static_box;
    lv_obj_t* icon_static;
    AnimPlayer* icon_animated;
    lv_obj_t* label_container;
    lv_obj_t* primary_label;
    lv_obj_t* auxiliary_label;
    FontRegistry* font_registry;
    const lv_font_t* primary_font;
    const lv_font_t* auxiliary_font;
};

namespace {

StatusView* of(Widget* widget) {
    return reinterpret_cast<StatusView*>(widget);
}

void unload_fonts(StatusView* view) {
    if(view->primary_font) font_registry_unload_font(view->font_registry, view->primary_font);
    if(view->auxiliary_font) font_registry_unload_font(view->font_registry, view->auxiliary_font);
    view->primary_font = nullptr;
    view->auxiliary_font = nullptr;
}

void status_view_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    StatusView* view = reinterpret_cast<StatusView*>(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    view->font_registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    view->internal_container = widget_alloc(&view->widget);
    lv_obj_t* inner = &view->internal_container->obj;
    lv_obj_remove_flag(inner, LV_OBJ_FLAG_SCROLLABLE);
    view->icon_static_box = lv_obj_create(inner);
    lv_obj_set_size(view->icon_static_box, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_add_flag(view->icon_static_box, LV_OBJ_FLAG_HIDDEN);
    view->icon_static = lv_image_create(view->icon_static_box);
    view->icon_animated = anim_player_alloc(view->internal_container);
    widget_set_visible(anim_player_get_base(view->icon_animated), false);
    view->label_container = lv_obj_create(inner);
    lv_obj_set_width(view->label_container, LV_PCT(100));
    lv_obj_set_flex_flow(view->label_container, LV_FLEX_FLOW_COLUMN);
    lv_obj_remove_flag(view->label_container, LV_OBJ_FLAG_SCROLLABLE);
    view->primary_label = lv_label_create(view->label_container);
    lv_label_set_text(view->primary_label, "");
    lv_obj_set_style_text_color(view->primary_label, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_width(view->primary_label, LV_PCT(100));
    lv_obj_set_style_max_height(view->primary_label, LV_PCT(100), LV_PART_MAIN);
    lv_label_set_long_mode(view->primary_label, LV_LABEL_LONG_WRAP);
    lv_obj_add_flag(view->primary_label, LV_OBJ_FLAG_HIDDEN);
    view->auxiliary_label = lv_label_create(view->label_container);
    lv_label_set_text(view->auxiliary_label, "");
    lv_obj_set_style_text_color(view->auxiliary_label, lv_color_hex(0x888888), LV_PART_MAIN);
    lv_obj_add_flag(view->auxiliary_label, LV_OBJ_FLAG_HIDDEN);
}

void status_view_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    StatusView* view = reinterpret_cast<StatusView*>(obj);
    unload_fonts(view);
    teko_record_close(RECORD_FONT_REGISTRY);
}

void status_view_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    StatusView* view = of(widget);
    unload_fonts(view);
    view->primary_font = font_registry_load_font(view->font_registry, FONT_REGISTRY_PATH_REGULAR_5);
    lv_obj_t* inner = &view->internal_container->obj;
    lv_obj_set_flex_flow(inner, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(inner, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_column(inner, 2, LV_PART_MAIN);
    lv_obj_set_flex_align(view->label_container, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_row(view->label_container, -2, LV_PART_MAIN);
    lv_obj_set_flex_grow(view->label_container, 1);
    lv_obj_set_height(view->label_container, LV_PCT(100));
    for(lv_obj_t* label : {view->primary_label, view->auxiliary_label}) {
        lv_obj_set_style_text_font(label, view->primary_font, LV_PART_MAIN);
        lv_obj_set_style_text_line_space(label, -2, LV_PART_MAIN);
    }
    // A second line wider than the row (a countdown beside the icon) runs round inside it instead of being
    // cut at both ends.
    lv_obj_set_style_max_width(view->auxiliary_label, LV_PCT(100), LV_PART_MAIN);
    lv_label_set_long_mode(view->auxiliary_label, LV_LABEL_LONG_SCROLL_CIRCULAR);
}

void status_view_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    StatusView* view = of(widget);
    unload_fonts(view);
    view->primary_font = font_registry_load_font(view->font_registry, FONT_REGISTRY_PATH_REGULAR_9);
    view->auxiliary_font = font_registry_load_font(view->font_registry, STATUS_VIEW_PATH_REGULAR_7);
    lv_obj_t* inner = &view->internal_container->obj;
    lv_obj_set_flex_flow(inner, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(inner, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_left(inner, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_right(inner, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_row(inner, 6, LV_PART_MAIN);
    lv_obj_set_style_pad_left(view->icon_static_box, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_top(view->icon_static_box, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_right(view->icon_static_box, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(view->icon_static_box, 3, LV_PART_MAIN);
    lv_obj_align(view->icon_static, LV_ALIGN_BOTTOM_MID, 0, 0);
    lv_obj_set_flex_align(view->label_container, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_row(view->label_container, 2, LV_PART_MAIN);
    lv_obj_set_height(view->label_container, LV_PCT(50));
    lv_obj_set_style_text_font(view->primary_label, view->primary_font, LV_PART_MAIN);
    lv_obj_set_style_text_align(view->primary_label, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
    lv_obj_set_style_text_font(view->auxiliary_label, view->auxiliary_font, LV_PART_MAIN);
    lv_obj_set_style_text_align(view->auxiliary_label, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
}

void set_text(lv_obj_t* label, const char* text) {
    lv_label_set_text(label, text ? text : "");
    lv_obj_update_flag(label, LV_OBJ_FLAG_HIDDEN, text == nullptr);
}

const WidgetClassData status_view_class_data = {nullptr, {status_view_style_front, status_view_style_back}, nullptr};

} // namespace

extern "C" {

const lv_obj_class_t status_view_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = status_view_constructor,
    .destructor_cb = status_view_destructor,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&status_view_class_data),
    .name = "widget-status-view",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(StatusView),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

StatusView* status_view_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&status_view_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<StatusView*>(obj);
}

void status_view_free(StatusView* view) {
    teko_check(view);
    lv_obj_delete(&view->widget.obj);
}

Widget* status_view_get_base(StatusView* view) {
    teko_check(view);
    return &view->widget;
}

void status_view_set_icon(StatusView* view, const void* source, bool is_animated) {
    teko_check(view);
    const bool shown = source && !is_animated;
    lv_image_set_src(view->icon_static, shown ? source : nullptr);
    lv_obj_update_flag(view->icon_static_box, LV_OBJ_FLAG_HIDDEN, !shown);
    const bool animated = source && is_animated;
    anim_player_set_source(view->icon_animated, animated ? static_cast<const char*>(source) : nullptr);
    widget_set_visible(anim_player_get_base(view->icon_animated), animated);
}

void status_view_set_primary_text(StatusView* view, const char* text) {
    teko_check(view);
    set_text(view->primary_label, text);
}

void status_view_set_auxiliary_text(StatusView* view, const char* text) {
    teko_check(view);
    set_text(view->auxiliary_label, text);
}

} // extern "C"
