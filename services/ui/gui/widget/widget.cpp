#include "widget_class.h"

#include <core/check.h>

#include <vector>

namespace {

lv_obj_t* obj_of(Widget* widget) {
    teko_check(widget);
    return &widget->obj;
}

const lv_obj_t* obj_of(const Widget* widget) {
    teko_check(widget);
    return &widget->obj;
}

const WidgetClassData* class_data(const lv_obj_class_t* class_p) {
    return static_cast<const WidgetClassData*>(class_p->user_data);
}

void scrollbar_opa_exec(void* var, int32_t value) {
    lv_obj_set_style_bg_opa(static_cast<lv_obj_t*>(var), lv_opa_t(value), LV_PART_SCROLLBAR);
}

void scrollbar_show(lv_obj_t* obj) {
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_SCROLLBAR);
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, scrollbar_opa_exec);
    lv_anim_set_values(&a, LV_OPA_COVER, LV_OPA_TRANSP);
    lv_anim_set_delay(&a, WIDGET_SCROLLBAR_FADE_DELAY_MS);
    lv_anim_set_duration(&a, WIDGET_SCROLLBAR_FADE_MS);
    lv_anim_set_path_cb(&a, lv_anim_path_ease_out);
    // Starting it again replaces the running fade: each scroll shows the bar anew.
    lv_anim_start(&a);
}

void draw_default_thumb(lv_obj_t* obj, lv_layer_t* layer, const lv_area_t* track, int32_t top, int32_t bottom) {
    const int32_t obj_h = lv_obj_get_height(obj);
    const int32_t track_h = lv_area_get_height(track);
    const int32_t total = top + bottom;
    int64_t thumb_h = int64_t(obj_h) * track_h / (int64_t(obj_h) + (total > 0 ? total : 0));
    const int32_t min_h = lv_obj_get_style_length(obj, LV_PART_SCROLLBAR);
    if(thumb_h < min_h) thumb_h = min_h;
    // A minimum length taller than the track, or a scroll position past the content's ends, must not carry the
    // thumb outside its track.
    if(thumb_h > track_h) thumb_h = track_h;
    lv_area_t thumb = *track;
    if(total > 0) {
        const int64_t room = track_h - thumb_h;
        int64_t offset = (int64_t(top) * room + total - 1) / total;
        if(offset < 0) offset = 0;
        if(offset > room) offset = room;
        thumb.y1 = track->y1 + int32_t(offset);
        thumb.y2 = thumb.y1 + int32_t(thumb_h) - 1;
    }
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    dsc.bg_color = lv_obj_get_style_bg_color(obj, LV_PART_SCROLLBAR);
    dsc.bg_opa = lv_obj_get_style_bg_opa(obj, LV_PART_SCROLLBAR);
    dsc.radius = lv_obj_get_style_radius(obj, LV_PART_SCROLLBAR);
    lv_draw_rect(layer, &dsc, &thumb);
}

void draw_scrollbar(lv_obj_t* obj, lv_layer_t* layer) {
    const int32_t top = lv_obj_get_scroll_top(obj);
    const int32_t bottom = lv_obj_get_scroll_bottom(obj);
    if(top <= 0 && bottom <= 0) return;

    lv_area_t track;
    track.x2 = obj->coords.x2 - lv_obj_get_style_pad_right(obj, LV_PART_SCROLLBAR);
    track.x1 = track.x2 - lv_obj_get_style_width(obj, LV_PART_SCROLLBAR) + 1;
    track.y1 = obj->coords.y1 + lv_obj_get_style_pad_top(obj, LV_PART_SCROLLBAR);
    track.y2 = obj->coords.y2 - lv_obj_get_style_pad_bottom(obj, LV_PART_SCROLLBAR);
    if(track.x1 > track.x2 || track.y1 > track.y2) return;

    const lv_opa_t bg_opa = lv_obj_get_style_bg_opa(obj, LV_PART_SCROLLBAR);
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    dsc.bg_color = lv_obj_get_style_outline_color(obj, LV_PART_SCROLLBAR);
    dsc.bg_opa = lv_opa_t(bg_opa * lv_obj_get_style_outline_opa(obj, LV_PART_SCROLLBAR) / 256);
    lv_draw_rect(layer, &dsc, &track);

    for(const lv_obj_class_t* c = obj->class_p; c && c != &lv_obj_class; c = c->base_class) {
        const WidgetClassData* data = class_data(c);
        if(data && data->draw_scrollbar_thumb) {
            if(data->draw_scrollbar_thumb(obj, layer, &track)) return;
            break;
        }
    }
    draw_default_thumb(obj, layer, &track, top, bottom);
}

void widget_lvgl_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_scrollbar_mode(obj, LV_SCROLLBAR_MODE_OFF);
    reinterpret_cast<Widget*>(obj)->is_scrollbar_enabled = false;
}

void widget_lvgl_event_callback(const lv_obj_class_t* class_p, lv_event_t* e) {
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    const Widget* widget = reinterpret_cast<const Widget*>(obj);
    switch(lv_event_get_code(e)) {
    case LV_EVENT_SCROLL_BEGIN:
    case LV_EVENT_SCROLL:
        if(widget->is_scrollbar_enabled) scrollbar_show(obj);
        break;
    case LV_EVENT_DRAW_POST:
        if(widget->is_scrollbar_enabled) draw_scrollbar(obj, lv_event_get_layer(e));
        break;
    default:
        break;
    }
    lv_obj_event_base(class_p, e);
}

bool default_input(Widget* widget, const InputEvent* event) {
    if(!widget->is_scrollbar_enabled || event->type != InputTypeShort) return false;
    if(event->key != InputKeyUp && event->key != InputKeyDown) return false;
    lv_obj_t* obj = &widget->obj;
    const int32_t step = lv_display_get_vertical_resolution(lv_obj_get_display(obj)) / 8;
    lv_obj_scroll_by_bounded(obj, 0, event->key == InputKeyUp ? -step : step, LV_ANIM_OFF);
    return true;
}

} // namespace

extern "C" {

const lv_obj_class_t widget_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = widget_lvgl_constructor,
    .destructor_cb = nullptr,
    .event_cb = widget_lvgl_event_callback,
    .user_data = nullptr,
    .name = "widget",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_FALSE,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_FALSE,
    .instance_size = sizeof(Widget),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

WidgetDisplay widget_get_display(const lv_obj_t* obj) {
    teko_check(obj);
    const uintptr_t id = reinterpret_cast<uintptr_t>(lv_display_get_user_data(lv_obj_get_display(obj)));
    teko_check(id < WidgetDisplayCount, "object on an unknown display");
    return WidgetDisplay(id);
}

bool widget_is_widget(const lv_obj_t* obj) {
    return obj && lv_obj_has_class(obj, &widget_lvgl_class);
}

Widget* widget_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&widget_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<Widget*>(obj);
}

void widget_free(Widget* widget) {
    lv_obj_delete(obj_of(widget));
}

void widget_set_visible(Widget* widget, bool visible) {
    lv_obj_update_flag(obj_of(widget), LV_OBJ_FLAG_HIDDEN, !visible);
}

bool widget_is_visible(const Widget* widget) {
    return !lv_obj_has_flag(obj_of(widget), LV_OBJ_FLAG_HIDDEN);
}

void widget_set_ignore_layout(Widget* widget, bool ignore) {
    lv_obj_update_flag(obj_of(widget), LV_OBJ_FLAG_IGNORE_LAYOUT, ignore);
}

void widget_set_width(Widget* widget, int32_t width) {
    lv_obj_set_width(obj_of(widget), width);
}

void widget_set_height(Widget* widget, int32_t height) {
    lv_obj_set_height(obj_of(widget), height);
}

int32_t widget_get_width(const Widget* widget) {
    return lv_obj_get_width(obj_of(widget));
}

int32_t widget_get_height(const Widget* widget) {
    return lv_obj_get_height(obj_of(widget));
}

void widget_set_size(Widget* widget, int32_t width, int32_t height) {
    lv_obj_set_size(obj_of(widget), width, height);
}

void widget_set_max_size(Widget* widget, int32_t max_width, int32_t max_height) {
    lv_obj_t* obj = obj_of(widget);
    lv_obj_set_style_max_width(obj, max_width, LV_PART_MAIN);
    lv_obj_set_style_max_height(obj, max_height, LV_PART_MAIN);
}

int32_t widget_get_max_width(const Widget* widget) {
    return lv_obj_get_style_max_width(obj_of(widget), LV_PART_MAIN);
}

int32_t widget_get_max_height(const Widget* widget) {
    return lv_obj_get_style_max_height(obj_of(widget), LV_PART_MAIN);
}

void widget_set_size_content(Widget* widget) {
    lv_obj_set_size(obj_of(widget), LV_SIZE_CONTENT, LV_SIZE_CONTENT);
}

void widget_set_width_content(Widget* widget) {
    lv_obj_set_width(obj_of(widget), LV_SIZE_CONTENT);
}

void widget_set_height_content(Widget* widget) {
    lv_obj_set_height(obj_of(widget), LV_SIZE_CONTENT);
}

void widget_set_pos_x(Widget* widget, int32_t x) {
    lv_obj_set_x(obj_of(widget), x);
}

void widget_set_pos_y(Widget* widget, int32_t y) {
    lv_obj_set_y(obj_of(widget), y);
}

void widget_set_pos(Widget* widget, int32_t x, int32_t y) {
    lv_obj_set_pos(obj_of(widget), x, y);
}

void widget_set_align(Widget* widget, Align align) {
    teko_check(uint32_t(align) <= AlignCenter);
    lv_obj_set_align(obj_of(widget), lv_align_t(align));
}

void widget_move_to_foreground(Widget* widget) {
    lv_obj_move_foreground(obj_of(widget));
}

void widget_move_to_background(Widget* widget) {
    lv_obj_move_background(obj_of(widget));
}

void widget_set_scrollbar_enabled(Widget* widget, bool enabled) {
    lv_obj_t* obj = obj_of(widget);
    lv_anim_delete(obj, scrollbar_opa_exec);
    lv_obj_set_style_bg_opa(obj, LV_OPA_TRANSP, LV_PART_SCROLLBAR);
    widget->is_scrollbar_enabled = enabled;
}

void widget_set_background_color(Widget* widget, Color color) {
    lv_obj_t* obj = obj_of(widget);
    lv_obj_set_style_bg_color(obj, lv_color_make(color.r, color.g, color.b), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(obj, color.a, LV_PART_MAIN);
}

void widget_set_opacity(Widget* widget, uint8_t opacity) {
    lv_obj_set_style_opa(obj_of(widget), opacity, LV_PART_MAIN);
}

void widget_set_padding(Widget* widget, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    lv_obj_t* obj = obj_of(widget);
    lv_obj_set_style_pad_left(obj, left, LV_PART_MAIN);
    lv_obj_set_style_pad_right(obj, right, LV_PART_MAIN);
    lv_obj_set_style_pad_top(obj, top, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(obj, bottom, LV_PART_MAIN);
}

void widget_set_margin(Widget* widget, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    lv_obj_t* obj = obj_of(widget);
    lv_obj_set_style_margin_left(obj, left, LV_PART_MAIN);
    lv_obj_set_style_margin_right(obj, right, LV_PART_MAIN);
    lv_obj_set_style_margin_top(obj, top, LV_PART_MAIN);
    lv_obj_set_style_margin_bottom(obj, bottom, LV_PART_MAIN);
}

void widget_set_blend_mode(Widget* widget, WidgetBlendMode mode) {
    teko_check(uint32_t(mode) < WidgetBlendModesCount);
    lv_obj_set_style_blend_mode(obj_of(widget), lv_blend_mode_t(mode), LV_PART_MAIN);
}

void widget_set_context(Widget* widget, void* context) {
    lv_obj_set_user_data(obj_of(widget), context);
}

void* widget_get_context(const Widget* widget) {
    return lv_obj_get_user_data(obj_of(widget));
}

bool widget_input(Widget* widget, const InputEvent* event) {
    lv_obj_t* obj = obj_of(widget);
    teko_check(event);
    if(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return false;

    const WidgetClassData* own = class_data(obj->class_p);
    if(own && own->input_callback && own->input_callback(widget, event)) return true;
    // The callback may have deleted the widget or some of its children.
    if(!lv_obj_is_valid(obj)) return false;

    std::vector<lv_obj_t*> children(obj->children, obj->children + obj->child_cnt);
    bool consumed = false;
    for(lv_obj_t* child : children) {
        if(!lv_obj_is_valid(child) || !widget_is_widget(child)) continue;
        consumed |= widget_input(reinterpret_cast<Widget*>(child), event);
    }
    if(consumed || !lv_obj_is_valid(obj)) return consumed;
    return default_input(widget, event);
}

void widget_style(const lv_obj_class_t* class_p, Widget* widget) {
    lv_obj_t* obj = obj_of(widget);
    const WidgetDisplay display = widget_get_display(obj);
    for(const lv_obj_class_t* c = class_p ? class_p->base_class : obj->class_p; c && c != &lv_obj_class;
        c = c->base_class) {
        const WidgetClassData* data = class_data(c);
        if(data && data->style_callbacks[display]) {
            data->style_callbacks[display](c, widget);
            return;
        }
    }
}

AlignBitmask widget_align_to_bitmask(Align align) {
    static const uint8_t table[AlignMax] = {
        AlignBitmaskLeft | AlignBitmaskTop, // Default
        AlignBitmaskLeft | AlignBitmaskTop,
        AlignBitmaskHorCenter | AlignBitmaskTop,
        AlignBitmaskRight | AlignBitmaskTop,
        AlignBitmaskLeft | AlignBitmaskBottom,
        AlignBitmaskHorCenter | AlignBitmaskBottom,
        AlignBitmaskRight | AlignBitmaskBottom,
        AlignBitmaskLeft | AlignBitmaskVerCenter,
        AlignBitmaskRight | AlignBitmaskVerCenter,
        AlignBitmaskHorCenter | AlignBitmaskVerCenter,
    };
    teko_check(uint32_t(align) <= AlignCenter);
    return AlignBitmask(table[align]);
}

lv_obj_t* widget_obj_create(const lv_obj_class_t* class_p, lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(class_p, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void widget_draw_fade_out(lv_layer_t* layer, const lv_area_t* area) {
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    const lv_color_t colors[2] = {lv_color_black(), lv_color_black()};
    const lv_opa_t opas[2] = {LV_OPA_TRANSP, LV_OPA_COVER};
    const uint8_t fracs[2] = {0, 255};
    lv_grad_init_stops(&dsc.bg_grad, colors, opas, fracs, 2);
    dsc.bg_grad.dir = LV_GRAD_DIR_HOR;
    dsc.bg_opa = LV_OPA_COVER;
    lv_draw_rect(layer, &dsc, area);
}

} // extern "C"
