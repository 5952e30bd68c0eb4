#include "menu_base.h"

#include <lv_group_ext.h>

#include <algorithm>

namespace {

MenuBase* of(lv_obj_t* obj) {
    return reinterpret_cast<MenuBase*>(obj);
}

// Focus changes scroll at once: key steps must never wait for an animation.
void scroll_at_once(lv_event_t* e) {
    auto* anim = static_cast<lv_anim_t*>(lv_event_get_param(e));
    if(anim) lv_anim_set_duration(anim, 0);
}

void menu_base_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN);
    lv_obj_add_event_cb(obj, scroll_at_once, LV_EVENT_SCROLL_BEGIN, nullptr);
    of(obj)->group = lv_group_create();
    lv_group_set_wrap(of(obj)->group, false);
}

void menu_base_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_group_delete(of(obj)->group);
}

const WidgetClassData menu_base_class_data = {nullptr, {nullptr, nullptr}, menu_base_draw_scrollbar_thumb};

} // namespace

extern "C" {

const lv_obj_class_t menu_base_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = menu_base_constructor,
    .destructor_cb = menu_base_destructor,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&menu_base_class_data),
    .name = "widget-menu-base",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(MenuBase),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

bool menu_base_handle_input(MenuBase* menu, const InputEvent* event, MenuBaseActivate activate) {
    if(event->type != InputTypeShort) return false;
    switch(event->key) {
    case InputKeyUp:
        lv_group_focus_next(menu->group);
        return true;
    case InputKeyDown:
        lv_group_focus_prev(menu->group);
        return true;
    case InputKeyOk:
    case InputKeyStart:
        if(lv_obj_t* row = lv_group_get_focused(menu->group)) activate(row);
        return true;
    default:
        return false;
    }
}

bool menu_base_draw_scrollbar_thumb(lv_obj_t* obj, lv_layer_t* layer, const lv_area_t* track) {
    if(lv_obj_get_scroll_snap_y(obj) == LV_SCROLL_SNAP_NONE) return false;
    lv_group_t* group = of(obj)->group;
    const int32_t n = int32_t(lv_group_get_obj_count(group));
    const int32_t height = track->y2 - track->y1 + 1;
    const int32_t thumb = std::max(n > 0 ? height / n : height, lv_obj_get_style_length(obj, LV_PART_SCROLLBAR));
    uint32_t focused = 0;
    lv_obj_t* focus = lv_group_get_focused(group);
    if(!focus || !lv_group_ext_get_index_by_obj(group, focus, &focused)) focused = 0;
    int32_t top = track->y1;
    if(n >= 2) top += (int32_t(focused) * (height - thumb) + (n - 1) / 2) / (n - 1);
    lv_area_t area = {track->x1, top, track->x2, top + thumb - 1};
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    dsc.bg_color = lv_obj_get_style_bg_color(obj, LV_PART_SCROLLBAR);
    dsc.bg_opa = lv_obj_get_style_bg_opa(obj, LV_PART_SCROLLBAR);
    dsc.radius = lv_obj_get_style_radius(obj, LV_PART_SCROLLBAR);
    lv_draw_rect(layer, &dsc, &area);
    return true;
}

} // extern "C"
