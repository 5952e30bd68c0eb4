#include "smenu_i.h"

#include <core/check.h>
#include <lv_group_ext.h>

#include <algorithm>

namespace {

SMenu* of(lv_obj_t* obj) {
    return reinterpret_cast<SMenu*>(obj);
}

void smenu_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SMenu* smenu = of(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN);
    widget_set_scrollbar_enabled(&smenu->widget, true);
    smenu->items_group = lv_group_create();
    lv_group_set_wrap(smenu->items_group, false);
}

void smenu_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_group_delete(of(obj)->items_group);
}

// The rows inherit the theme's normal font from the list: no theme row names them.
void use_theme_font(lv_obj_t* obj) {
    const lv_theme_t* theme = lv_theme_get_from_obj(obj);
    if(theme && theme->font_normal) lv_obj_set_style_text_font(obj, theme->font_normal, LV_PART_MAIN);
}

void smenu_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SMenu* smenu = of(&widget->obj);
    use_theme_font(&widget->obj);
    lv_obj_set_scroll_snap_y(&widget->obj, LV_SCROLL_SNAP_CENTER);
    lv_obj_set_style_pad_right(&widget->obj, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_row(&widget->obj, -1, LV_PART_MAIN);
    smenu->standby_cursor_state =
        smenu->is_cursor_enabled ? SMenuItemCursorStateTransparent : SMenuItemCursorStateHidden;
}

void smenu_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    lv_obj_t* obj = &widget->obj;
    use_theme_font(obj);
    lv_obj_set_style_pad_left(obj, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_right(obj, 6, LV_PART_MAIN);
    lv_obj_set_style_pad_top(obj, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(obj, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_row(obj, 2, LV_PART_MAIN);
    of(obj)->standby_cursor_state = SMenuItemCursorStateHidden;
}

void row_focus_changed(lv_event_t* e) {
    auto* item = reinterpret_cast<SMenuItem*>(lv_event_get_current_target_obj(e));
    SMenu* smenu = static_cast<SMenu*>(lv_event_get_user_data(e));
    smenu_item_set_cursor_state(item, lv_event_get_code(e) == LV_EVENT_FOCUSED ? SMenuItemCursorStateNormal
                                                                               : smenu->standby_cursor_state);
}

void smenu_on_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    if(lv_event_get_code(e) != LV_EVENT_CHILD_CREATED) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_obj_t* child = lv_event_get_child(e);
    // Only the list's own children: the event also bubbles up from deeper objects.
    if(!child || lv_obj_get_parent(child) != obj || !lv_obj_has_class(child, &smenu_item_lvgl_class)) return;
    SMenu* smenu = of(obj);
    auto* item = reinterpret_cast<SMenuItem*>(child);
    if(smenu->is_cursor_enabled) {
        lv_obj_add_event_cb(child, row_focus_changed, LV_EVENT_FOCUSED, smenu);
        lv_obj_add_event_cb(child, row_focus_changed, LV_EVENT_DEFOCUSED, smenu);
    }
    smenu_item_set_cursor_state(item, smenu->standby_cursor_state);
    lv_group_add_obj(smenu->items_group, child);
}

bool smenu_on_input(Widget* widget, const InputEvent* event) {
    SMenu* smenu = of(&widget->obj);
    if(lv_obj_t* focused = lv_group_get_focused(smenu->items_group)) {
        if(widget_input(reinterpret_cast<Widget*>(focused), event)) return true;
    }
    if(event->type != InputTypeShort) return false;
    if(event->key == InputKeyUp) {
        lv_group_focus_next(smenu->items_group);
        return true;
    }
    if(event->key == InputKeyDown) {
        lv_group_focus_prev(smenu->items_group);
        return true;
    }
    return false;
}

bool smenu_draw_scrollbar_thumb(lv_obj_t* obj, lv_layer_t* layer, const lv_area_t* track) {
    lv_group_t* group = of(obj)->items_group;
    lv_obj_t* focus = lv_group_get_focused(group);
    uint32_t focused = 0;
    if(lv_obj_get_scroll_snap_y(obj) == LV_SCROLL_SNAP_NONE || !focus ||
       !lv_group_ext_get_index_by_obj(group, focus, &focused)) {
        return false;
    }
    const int32_t n = int32_t(lv_group_get_obj_count(group));
    const int32_t height = track->y2 - track->y1 + 1;
    const int32_t thumb = std::max(height / n, lv_obj_get_style_length(obj, LV_PART_SCROLLBAR));
    int32_t top = track->y1;
    if(n >= 2) top += (int32_t(focused) * (height - thumb) + (n - 1) / 2) / (n - 1);
    const lv_area_t area = {track->x1, top, track->x2, top + thumb - 1};
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    dsc.bg_color = lv_obj_get_style_bg_color(obj, LV_PART_SCROLLBAR);
    dsc.bg_opa = lv_obj_get_style_bg_opa(obj, LV_PART_SCROLLBAR);
    dsc.radius = lv_obj_get_style_radius(obj, LV_PART_SCROLLBAR);
    lv_draw_rect(layer, &dsc, &area);
    return true;
}

const WidgetClassData smenu_class_data = {
    smenu_on_input, {smenu_style_front, smenu_style_back}, smenu_draw_scrollbar_thumb};

} // namespace

extern "C" {

const lv_obj_class_t smenu_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = smenu_constructor,
    .destructor_cb = smenu_destructor,
    .event_cb = smenu_on_lvgl_event,
    .user_data = const_cast<WidgetClassData*>(&smenu_class_data),
    .name = "widget-smenu",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SMenu),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

SMenu* smenu_alloc(Widget* parent, bool is_cursor_enabled) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&smenu_lvgl_class, &parent->obj);
    // Before initialisation, so the style callbacks see it.
    of(obj)->is_cursor_enabled = is_cursor_enabled;
    lv_obj_class_init_obj(obj);
    return of(obj);
}

void smenu_free(SMenu* smenu) {
    teko_check(smenu);
    lv_obj_delete(&smenu->widget.obj);
}

Widget* smenu_get_base(SMenu* smenu) {
    teko_check(smenu);
    return &smenu->widget;
}

void smenu_set_selected_item_index(SMenu* smenu, size_t index) {
    teko_check(smenu);
    teko_check(index < lv_group_get_obj_count(smenu->items_group), "row index out of range");
    lv_group_focus_obj(lv_group_get_obj_by_index(smenu->items_group, uint32_t(index)));
}

SMenu* smenu_get_from_item(SMenuItem* item) {
    teko_check(item);
    lv_obj_t* parent = lv_obj_get_parent(&item->widget.obj);
    return parent && parent->class_p == &smenu_lvgl_class ? of(parent) : nullptr;
}

void smenu_reset(SMenu* smenu) {
    teko_check(smenu);
    lv_obj_clean(&smenu->widget.obj);
}

} // extern "C"
