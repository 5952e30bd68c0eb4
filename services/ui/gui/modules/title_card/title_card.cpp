#include "title_card.h"

#include <widget_class.h>

#include <core/check.h>

extern "C" {
extern const lv_obj_class_t title_card_lvgl_class;
extern const lv_obj_class_t title_card_container_lvgl_class;
extern const lv_obj_class_t title_card_label_lvgl_class;
}

struct TitleCard {
    Widget widget;
    lv_obj_t* container;
    lv_obj_t* icon_image;
    lv_obj_t* title_label;
};

namespace {

void title_card_constructor(const lv_obj_class_t*, lv_obj_t* obj);

} // namespace

extern "C" {

const lv_obj_class_t title_card_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = title_card_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-title-card",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(TitleCard),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t title_card_container_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "title-card-container",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = 0,
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t title_card_label_lvgl_class = {
    .base_class = &lv_label_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "title-card-label",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = 0,
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

} // extern "C"

namespace {

void title_card_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* card = reinterpret_cast<TitleCard*>(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    card->container = widget_obj_create(&title_card_container_lvgl_class, obj);
    lv_obj_align(card->container, LV_ALIGN_CENTER, 0, 0);
    lv_obj_remove_flag(card->container, LV_OBJ_FLAG_SCROLLABLE);
    // The front theme gives the container no layout of its own.
    if(lv_obj_get_style_layout(card->container, LV_PART_MAIN) != LV_LAYOUT_FLEX) {
        lv_obj_set_flex_flow(card->container, LV_FLEX_FLOW_ROW);
        lv_obj_set_flex_align(card->container, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    }
    card->icon_image = lv_image_create(card->container);
    card->title_label = widget_obj_create(&title_card_label_lvgl_class, card->container);
    lv_label_set_text(card->title_label, "");
}

} // namespace

extern "C" {

TitleCard* title_card_alloc(Widget* parent) {
    teko_check(parent);
    return reinterpret_cast<TitleCard*>(widget_obj_create(&title_card_lvgl_class, &parent->obj));
}

void title_card_free(TitleCard* title_card) {
    teko_check(title_card);
    lv_obj_delete(&title_card->widget.obj);
}

void title_card_set_icon(TitleCard* title_card, const char* file_path) {
    teko_check(title_card);
    teko_check(file_path);
    lv_image_set_src(title_card->icon_image, file_path);
}

void title_card_set_title(TitleCard* title_card, const char* title) {
    teko_check(title_card);
    teko_check(title);
    lv_label_set_text(title_card->title_label, title);
}

} // extern "C"
