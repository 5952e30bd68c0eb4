#include "submenu_i.h"

#include <widget_class.h>
#include <core/check.h>
#include <lv_label_ext.h>

namespace {

constexpr uint32_t kScrollSpeed = 1000; // pixels a minute

Submenu* of(lv_obj_t* obj) {
    return reinterpret_cast<Submenu*>(obj);
}

void submenu_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_anim_t* tmpl = &of(obj)->item_anim_template;
    lv_anim_init(tmpl);
    lv_anim_set_delay(tmpl, 1000);
    lv_anim_set_repeat_delay(tmpl, 2500);
    lv_anim_set_repeat_count(tmpl, LV_ANIM_REPEAT_INFINITE);
}

void submenu_item_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* item = reinterpret_cast<SubmenuItem*>(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    item->cursor = widget_obj_create(&submenu_cursor_lvgl_class, obj);
    lv_label_set_text(item->cursor, "\xE2\x96\xB6");
    item->primary_label = lv_label_create(obj);
    lv_label_set_text(item->primary_label, "");
    lv_label_set_long_mode(item->primary_label, LV_LABEL_LONG_CLIP);
    lv_label_ext_set_max_lines(item->primary_label, 1);
    lv_obj_set_flex_grow(item->primary_label, 1);
    item->auxiliary_label = lv_label_create(obj);
    lv_label_set_text(item->auxiliary_label, "");
    lv_obj_add_flag(item->auxiliary_label, LV_OBJ_FLAG_IGNORE_LAYOUT);
    lv_obj_align(item->auxiliary_label, LV_ALIGN_RIGHT_MID, 0, 0);
    lv_obj_add_flag(item->auxiliary_label, LV_OBJ_FLAG_HIDDEN);
    item->awaits_lazy_setup = true;
}

void submenu_item_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    auto* item = reinterpret_cast<SubmenuItem*>(lv_event_get_current_target_obj(e));
    switch(lv_event_get_code(e)) {
    case LV_EVENT_FOCUSED:
        lv_obj_add_state(item->cursor, LV_STATE_FOCUSED);
        lv_label_set_long_mode(item->primary_label, LV_LABEL_LONG_SCROLL_CIRCULAR);
        if(item->awaits_lazy_setup) {
            lv_label_ext_set_anim_speed(item->primary_label, kScrollSpeed);
            item->awaits_lazy_setup = false;
        }
        break;
    case LV_EVENT_DEFOCUSED:
        lv_obj_remove_state(item->cursor, LV_STATE_FOCUSED);
        lv_label_set_long_mode(item->primary_label, LV_LABEL_LONG_CLIP);
        break;
    default:
        break;
    }
}

void activate(lv_obj_t* row) {
    // The callback may free the submenu: nothing is read after it.
    const auto* item = reinterpret_cast<const SubmenuItem*>(row);
    if(item->callback) item->callback(item->index, item->context);
}

bool submenu_input_callback(Widget* widget, const InputEvent* event) {
    return menu_base_handle_input(&of(&widget->obj)->base, event, activate);
}

const WidgetClassData submenu_class_data = {submenu_input_callback, {nullptr, nullptr}, nullptr};

} // namespace

extern "C" {

const lv_obj_class_t submenu_lvgl_class = {
    .base_class = &menu_base_lvgl_class,
    .constructor_cb = submenu_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&submenu_class_data),
    .name = "widget-submenu",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(Submenu),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t submenu_item_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = submenu_item_constructor,
    .destructor_cb = nullptr,
    .event_cb = submenu_item_lvgl_event,
    .user_data = nullptr,
    .name = "submenu-item",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SubmenuItem),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t submenu_cursor_lvgl_class = {
    .base_class = &lv_label_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "submenu-cursor",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = 0,
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

Submenu* submenu_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&submenu_lvgl_class, &parent->obj));
}

void submenu_free(Submenu* submenu) {
    teko_check(submenu);
    lv_obj_delete(&submenu->base.base.obj);
}

Widget* submenu_get_base(Submenu* submenu) {
    teko_check(submenu);
    return &submenu->base.base;
}

void submenu_add_item(Submenu* submenu, const char* primary_text, const char* auxiliary_text, uint32_t index,
                      SubmenuItemCallback callback, void* context) {
    teko_check(submenu);
    teko_check(primary_text);
    auto* item = reinterpret_cast<SubmenuItem*>(widget_obj_create(&submenu_item_lvgl_class, &submenu->base.base.obj));
    lv_obj_set_style_anim(item->primary_label, &submenu->item_anim_template, LV_PART_MAIN);
    item->index = index;
    item->callback = callback;
    item->context = context;
    lv_label_set_text(item->primary_label, primary_text);
    lv_label_set_text(item->auxiliary_label, auxiliary_text ? auxiliary_text : "");
    lv_obj_update_flag(item->auxiliary_label, LV_OBJ_FLAG_HIDDEN, auxiliary_text == nullptr);
    lv_group_add_obj(submenu->base.group, &item->obj);
}

void submenu_set_selected_item_index(Submenu* submenu, uint32_t index) {
    teko_check(submenu);
    lv_group_t* group = submenu->base.group;
    for(uint32_t i = 0; i < lv_group_get_obj_count(group); i++) {
        auto* item = reinterpret_cast<SubmenuItem*>(lv_group_get_obj_by_index(group, i));
        if(item->index != index) continue;
        lv_group_focus_obj(&item->obj);
        lv_obj_scroll_to_view(&item->obj, LV_ANIM_OFF);
        return;
    }
}

} // extern "C"
