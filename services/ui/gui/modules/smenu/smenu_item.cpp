#include "smenu_i.h"

#include <widget_class.h>
#include <core/check.h>
#include <lv_label_ext.h>

#include <cinttypes>
#include <cstring>

namespace {

constexpr uint32_t kScrollSpeed = 1000; // pixels a minute
constexpr int32_t kFaderWidth = 10;
constexpr int32_t kValueShare = 60; // percent of the row

const lv_anim_t* long_text_anim_template() {
    static lv_anim_t tmpl;
    static bool made = false;
    if(!made) {
        lv_anim_init(&tmpl);
        lv_anim_set_delay(&tmpl, 1000);
        lv_anim_set_repeat_delay(&tmpl, 2600);
        lv_anim_set_repeat_count(&tmpl, LV_ANIM_REPEAT_INFINITE);
        made = true;
    }
    return &tmpl;
}

lv_obj_t* text_label(lv_obj_t* parent, const char* text) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, text);
    return label;
}

lv_obj_t* scrolling_label(lv_obj_t* parent) {
    lv_obj_t* label = text_label(parent, "");
    lv_label_ext_set_max_lines(label, 1);
    lv_obj_set_style_anim(label, long_text_anim_template(), LV_PART_MAIN);
    return label;
}

void scroll(lv_obj_t* label) {
    lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_label_ext_set_anim_speed(label, kScrollSpeed);
}

SMenuItem* item_of(lv_obj_t* obj) {
    return reinterpret_cast<SMenuItem*>(obj);
}

// Base row.

void smenu_item_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SMenuItem* item = item_of(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    item->cursor_label = text_label(obj, "\xE2\x96\xB6");
    lv_obj_add_flag(item->cursor_label, LV_OBJ_FLAG_HIDDEN);
    item->left_container = lv_obj_create(obj);
    lv_obj_remove_style_all(item->left_container);
    lv_obj_set_flex_flow(item->left_container, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(item->left_container, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_flex_grow(item->left_container, 1);
    lv_obj_set_height(item->left_container, LV_SIZE_CONTENT);
    lv_obj_remove_flag(item->left_container, LV_OBJ_FLAG_SCROLLABLE);
    item->right_container = widget_obj_create(&smenu_item_right_container_lvgl_class, obj);
    lv_obj_remove_style_all(item->right_container);
    lv_obj_set_size(item->right_container, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(item->right_container, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(item->right_container, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(item->right_container, LV_OBJ_FLAG_SCROLLABLE);
}

void smenu_item_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SMenuItem* item = item_of(&widget->obj);
    lv_obj_t* obj = &widget->obj;
    lv_obj_set_style_text_color(obj, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_text_opa(obj, 102, LV_PART_MAIN);
    lv_obj_set_style_text_opa(obj, LV_OPA_COVER, LV_STATE_FOCUSED);
    lv_obj_set_style_pad_left(item->cursor_label, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_right(item->cursor_label, 1, LV_PART_MAIN);
    lv_obj_set_style_opa(item->right_container, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_set_style_opa(item->right_container, LV_OPA_COVER, LV_STATE_FOCUSED);
    item->do_draw_fader = true;
}

void smenu_item_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SMenuItem* item = item_of(&widget->obj);
    lv_obj_t* obj = &widget->obj;
    lv_obj_set_style_pad_left(obj, 3, LV_PART_MAIN);
    lv_obj_set_style_radius(obj, 4, LV_PART_MAIN);
    lv_obj_set_style_text_color(obj, lv_color_hex(0x888888), LV_PART_MAIN);
    lv_obj_set_style_text_color(obj, lv_color_black(), LV_STATE_FOCUSED);
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_STATE_FOCUSED);
    lv_obj_set_style_pad_left(item->cursor_label, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_right(item->cursor_label, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_left(item->left_container, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_top(item->left_container, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(item->left_container, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_left(item->right_container, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_right(item->right_container, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_top(item->right_container, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(item->right_container, 1, LV_PART_MAIN);
    item->do_draw_fader = false;
}

void draw_fader(SMenuItem* item, lv_layer_t* layer) {
    lv_area_t row, right;
    lv_obj_get_coords(&item->widget.obj, &row);
    lv_obj_get_coords(item->right_container, &right);
    const lv_area_t area = {right.x1 - kFaderWidth, row.y1, right.x1 - 1, row.y2};
    widget_draw_fade_out(layer, &area);
}

void smenu_item_on_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    SMenuItem* item = item_of(lv_event_get_current_target_obj(e));
    switch(lv_event_get_code(e)) {
    case LV_EVENT_FOCUSED:
        lv_obj_scroll_to_view_recursive(&item->widget.obj, LV_ANIM_OFF);
        lv_obj_add_state(item->left_container, LV_STATE_FOCUSED);
        lv_obj_add_state(item->right_container, LV_STATE_FOCUSED);
        item->is_active = true;
        break;
    case LV_EVENT_DEFOCUSED:
        lv_obj_remove_state(item->left_container, LV_STATE_FOCUSED);
        lv_obj_remove_state(item->right_container, LV_STATE_FOCUSED);
        item->is_active = false;
        break;
    case LV_EVENT_DRAW_POST:
        if(item->do_draw_fader) draw_fader(item, lv_event_get_layer(e));
        break;
    default:
        break;
    }
}

int32_t side_space(lv_obj_t* obj, lv_border_side_t side, int32_t pad) {
    const lv_border_side_t sides = lv_obj_get_style_border_side(obj, LV_PART_MAIN);
    return pad + ((sides & side) ? lv_obj_get_style_border_width(obj, LV_PART_MAIN) : 0);
}

// The value part takes at most its share of the row; the flexible child gets what the others leave.
void fit_right_container(lv_obj_t* container) {
    lv_obj_t* flexible = nullptr;
    const uint32_t count = lv_obj_get_child_count(container);
    for(uint32_t i = 0; i < count; i++) {
        lv_obj_t* child = lv_obj_get_child(container, int32_t(i));
        if(lv_obj_has_flag(child, SMENU_FLEXIBLE_FLAG)) flexible = child;
    }
    if(!flexible) return;
    int32_t fixed = 0;
    for(uint32_t i = 0; i < count; i++) {
        lv_obj_t* child = lv_obj_get_child(container, int32_t(i));
        if(child == flexible ||
           lv_obj_has_flag_any(child, lv_obj_flag_t(LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT))) {
            continue;
        }
        fixed += lv_obj_get_width(child);
    }
    lv_obj_t* row = lv_obj_get_parent(container);
    const int32_t max =
        lv_obj_get_content_width(row) * kValueShare / 100 - fixed -
        side_space(container, LV_BORDER_SIDE_LEFT, lv_obj_get_style_pad_left(container, LV_PART_MAIN)) -
        side_space(container, LV_BORDER_SIDE_RIGHT, lv_obj_get_style_pad_right(container, LV_PART_MAIN));
    if(max <= 0) return;
    if(max != lv_obj_get_style_max_width(flexible, LV_PART_MAIN)) {
        lv_obj_set_style_max_width(flexible, max, LV_PART_MAIN);
    }
    // A label under a content-sized container has no width to lay its text in: it is given its text's width.
    const char* text = lv_label_get_text(flexible);
    const int32_t natural =
        lv_text_get_width(text, uint32_t(strlen(text)), lv_obj_get_style_text_font(flexible, LV_PART_MAIN),
                          lv_obj_get_style_text_letter_space(flexible, LV_PART_MAIN), LV_TEXT_FLAG_NONE) +
        lv_obj_get_style_pad_left(flexible, LV_PART_MAIN) + lv_obj_get_style_pad_right(flexible, LV_PART_MAIN);
    const int32_t width = natural < max ? natural : max;
    if(width != lv_obj_get_style_width(flexible, LV_PART_MAIN)) lv_obj_set_width(flexible, width);
}

void smenu_item_right_container_on_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    const lv_event_code_t code = lv_event_get_code(e);
    if(code == LV_EVENT_LAYOUT_CHANGED || code == LV_EVENT_SIZE_CHANGED) {
        fit_right_container(lv_event_get_current_target_obj(e));
    }
}

// Simple row.

SMenuItemSimple* simple_of(lv_obj_t* obj) {
    return reinterpret_cast<SMenuItemSimple*>(obj);
}

void simple_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SMenuItemSimple* item = simple_of(obj);
    item->primary_label = scrolling_label(item->base.left_container);
    lv_obj_set_flex_grow(item->primary_label, 1);
    item->auxiliary_label = text_label(item->base.right_container, "");
    lv_label_ext_set_max_lines(item->auxiliary_label, 1);
    lv_obj_set_style_text_align(item->auxiliary_label, LV_TEXT_ALIGN_RIGHT, LV_PART_MAIN);
    lv_label_set_long_mode(item->auxiliary_label, LV_LABEL_LONG_DOT);
    lv_obj_add_flag(item->auxiliary_label, lv_obj_flag_t(SMENU_FLEXIBLE_FLAG | LV_OBJ_FLAG_HIDDEN));
    item->arrow_label = text_label(item->base.right_container, ">");
    item->standby_long_mode = LV_LABEL_LONG_DOT;
}

void simple_style(const lv_obj_class_t* class_p, Widget* widget, lv_label_long_mode_t mode, int32_t aux_pad) {
    widget_style(class_p, widget);
    SMenuItemSimple* item = simple_of(&widget->obj);
    item->standby_long_mode = mode;
    lv_label_set_long_mode(item->primary_label, mode);
    lv_obj_set_style_pad_right(item->auxiliary_label, aux_pad, LV_PART_MAIN);
}

void smenu_item_simple_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    simple_style(class_p, widget, LV_LABEL_LONG_CLIP, 1);
}

void smenu_item_simple_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    simple_style(class_p, widget, LV_LABEL_LONG_DOT, 2);
}

void smenu_item_simple_on_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    SMenuItemSimple* item = simple_of(lv_event_get_current_target_obj(e));
    if(lv_event_get_code(e) == LV_EVENT_FOCUSED) scroll(item->primary_label);
    if(lv_event_get_code(e) == LV_EVENT_DEFOCUSED) lv_label_set_long_mode(item->primary_label, item->standby_long_mode);
}

bool smenu_item_simple_on_input(Widget* widget, const InputEvent* event) {
    SMenuItem* item = item_of(&widget->obj);
    if(!item->is_active || event->type != InputTypeShort) return false;
    if(event->key != InputKeyOk && event->key != InputKeyStart) return false;
    if(item->callback) item->callback(item);
    return true;
}

// Editable row.

SMenuItemEditable* editable_of(lv_obj_t* obj) {
    return reinterpret_cast<SMenuItemEditable*>(obj);
}

void editable_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SMenuItemEditable* item = editable_of(obj);
    item->primary_label = scrolling_label(item->base.left_container);
    lv_obj_set_flex_grow(item->primary_label, 1);
    lv_obj_t* right = item->base.right_container;
    item->left_arrow_label = text_label(right, "\xE2\x80\xB9");
    item->value_label = scrolling_label(right);
    lv_obj_set_style_text_align(item->value_label, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
    lv_label_set_long_mode(item->value_label, LV_LABEL_LONG_DOT);
    lv_obj_add_flag(item->value_label, SMENU_FLEXIBLE_FLAG);
    item->right_arrow_label = text_label(right, "\xE2\x80\xBA");
    item->standby_long_mode = LV_LABEL_LONG_DOT;
}

void editable_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SMenuItemEditable* item = editable_of(obj);
    delete item->suffix;
    delete item->choices;
}

void smenu_item_editable_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SMenuItemEditable* item = editable_of(&widget->obj);
    lv_obj_set_style_text_opa(item->base.right_container, 102, LV_STATE_FOCUSED);
    lv_obj_set_style_text_opa(item->base.right_container, LV_OPA_COVER, LV_STATE_EDITED);
    item->standby_long_mode = LV_LABEL_LONG_CLIP;
    lv_label_set_long_mode(item->primary_label, LV_LABEL_LONG_CLIP);
    for(lv_obj_t* arrow : {item->left_arrow_label, item->right_arrow_label}) {
        lv_obj_set_style_text_opa(arrow, 102, LV_STATE_DISABLED);
    }
    lv_obj_set_style_pad_left(item->value_label, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_right(item->value_label, 1, LV_PART_MAIN);
}

void smenu_item_editable_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SMenuItemEditable* item = editable_of(&widget->obj);
    lv_obj_t* right = item->base.right_container;
    lv_obj_set_style_radius(right, 4, LV_PART_MAIN);
    lv_obj_set_style_text_color(right, lv_color_black(), LV_STATE_EDITED);
    lv_obj_set_style_bg_opa(right, LV_OPA_COVER, LV_STATE_EDITED);
    item->standby_long_mode = LV_LABEL_LONG_DOT;
    lv_label_set_long_mode(item->primary_label, LV_LABEL_LONG_DOT);
    for(lv_obj_t* arrow : {item->left_arrow_label, item->right_arrow_label}) {
        lv_obj_set_style_text_color(arrow, lv_color_hex(0x888888), LV_STATE_DISABLED);
    }
    lv_obj_set_style_pad_left(item->value_label, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_right(item->value_label, 2, LV_PART_MAIN);
}

void editable_update(SMenuItemEditable* item) {
    lv_obj_set_state(item->left_arrow_label, LV_STATE_DISABLED, item->value == item->min);
    lv_obj_set_state(item->right_arrow_label, LV_STATE_DISABLED, item->value == item->max);
    switch(item->kind) {
    case SMenuEditableSwitch:
        lv_label_set_text(item->value_label, item->value != 0 ? "On" : "Off");
        break;
    case SMenuEditableSpinbox:
        if(item->suffix) {
            lv_label_set_text_fmt(item->value_label, "%" PRId32 " %s", item->value, item->suffix->c_str());
        } else {
            lv_label_set_text_fmt(item->value_label, "%" PRId32, item->value);
        }
        break;
    case SMenuEditableSelector:
        lv_label_set_text(item->value_label, (*item->choices)[size_t(item->value)].c_str());
        break;
    }
    if(smenu_item_editable_is_edited(item)) scroll(item->value_label);
    fit_right_container(item->base.right_container);
}

void set_edited(SMenuItemEditable* item, bool on) {
    lv_obj_set_state(item->base.right_container, LV_STATE_EDITED, on);
    lv_obj_set_state(&item->base.widget.obj, LV_STATE_FOCUSED, !on);
    if(on) {
        lv_label_set_long_mode(item->primary_label, item->standby_long_mode);
        scroll(item->value_label);
    } else {
        lv_label_set_long_mode(item->value_label, LV_LABEL_LONG_DOT);
        scroll(item->primary_label);
    }
}

/** `value` mod `step` taken as 0 to step - 1, whatever the sign. */
int64_t floor_mod(int64_t value, int64_t step) {
    const int64_t r = value % step;
    return r < 0 ? r + step : r;
}

void changed(SMenuItemEditable* item) {
    if(item->base.callback) item->base.callback(&item->base);
    editable_update(item);
}

bool smenu_item_editable_on_input(Widget* widget, const InputEvent* event) {
    SMenuItemEditable* item = editable_of(&widget->obj);
    if(!item->base.is_active || event->type != InputTypeShort) return false;
    if(smenu_item_editable_is_edited(item)) {
        switch(event->key) {
        case InputKeyUp:
            smenu_item_editable_increment(item);
            return true;
        case InputKeyDown:
            smenu_item_editable_decrement(item);
            return true;
        case InputKeyOk:
        case InputKeyStart:
        case InputKeyBack:
            set_edited(item, false);
            return true;
        default:
            return false;
        }
    }
    if(event->key != InputKeyOk && event->key != InputKeyStart) return false;
    set_edited(item, true);
    return true;
}

void smenu_item_editable_on_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    SMenuItemEditable* item = editable_of(lv_event_get_current_target_obj(e));
    if(lv_event_get_code(e) == LV_EVENT_FOCUSED) scroll(item->primary_label);
    if(lv_event_get_code(e) == LV_EVENT_DEFOCUSED) {
        // Moving the focus away ends an edit.
        lv_label_set_long_mode(item->primary_label, item->standby_long_mode);
        lv_obj_remove_state(item->base.right_container, LV_STATE_EDITED);
        lv_label_set_long_mode(item->value_label, LV_LABEL_LONG_DOT);
    }
}

SMenuItemEditable* editable_alloc(Widget* parent, SMenuEditableKind kind, int32_t min, int32_t max, int32_t step,
                                  std::string* suffix, std::vector<std::string>* choices) {
    lv_obj_t* obj = lv_obj_class_create_obj(&smenu_item_editable_lvgl_class, &parent->obj);
    SMenuItemEditable* item = editable_of(obj);
    // Before initialisation: the list and the style callbacks may draw the value.
    item->kind = kind;
    item->min = min;
    item->max = max;
    item->step = step;
    item->value = min;
    item->suffix = suffix;
    item->choices = choices;
    lv_obj_class_init_obj(obj);
    editable_update(item);
    return item;
}

const WidgetClassData smenu_item_class_data = {nullptr, {smenu_item_style_front, smenu_item_style_back}, nullptr};
const WidgetClassData simple_class_data = {
    smenu_item_simple_on_input, {smenu_item_simple_style_front, smenu_item_simple_style_back}, nullptr};
const WidgetClassData editable_class_data = {
    smenu_item_editable_on_input, {smenu_item_editable_style_front, smenu_item_editable_style_back}, nullptr};

} // namespace

bool smenu_item_editable_is_edited(const SMenuItemEditable* item) {
    return lv_obj_has_state(item->base.right_container, LV_STATE_EDITED);
}

void smenu_item_editable_increment(SMenuItemEditable* item) {
    if(item->value >= item->max) return;
    const int64_t d = item->step - floor_mod(item->value, item->step);
    item->value = int32_t(std::min<int64_t>(int64_t(item->value) + d, item->max));
    changed(item);
}

void smenu_item_editable_decrement(SMenuItemEditable* item) {
    if(item->value <= item->min) return;
    const int64_t r = floor_mod(item->value, item->step);
    const int64_t d = r > 0 ? r : item->step;
    item->value = int32_t(std::max<int64_t>(int64_t(item->value) - d, item->min));
    changed(item);
}

extern "C" {

const lv_obj_class_t smenu_item_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = smenu_item_constructor,
    .destructor_cb = nullptr,
    .event_cb = smenu_item_on_lvgl_event,
    .user_data = const_cast<WidgetClassData*>(&smenu_item_class_data),
    .name = "widget-smenu-item",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SMenuItem),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t smenu_item_right_container_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = smenu_item_right_container_on_lvgl_event,
    .user_data = nullptr,
    .name = "smenu-item-right-container",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = 0,
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t smenu_item_simple_lvgl_class = {
    .base_class = &smenu_item_lvgl_class,
    .constructor_cb = simple_constructor,
    .destructor_cb = nullptr,
    .event_cb = smenu_item_simple_on_lvgl_event,
    .user_data = const_cast<WidgetClassData*>(&simple_class_data),
    .name = "widget-smenu-item-simple",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SMenuItemSimple),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t smenu_item_editable_lvgl_class = {
    .base_class = &smenu_item_lvgl_class,
    .constructor_cb = editable_constructor,
    .destructor_cb = editable_destructor,
    .event_cb = smenu_item_editable_on_lvgl_event,
    .user_data = const_cast<WidgetClassData*>(&editable_class_data),
    .name = "widget-smenu-item-editable",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SMenuItemEditable),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

Widget* smenu_item_get_base(SMenuItem* item) {
    teko_check(item);
    return &item->widget;
}

void smenu_item_set_callback(SMenuItem* item, SMenuItemCallback callback) {
    teko_check(item);
    item->callback = callback;
}

void smenu_item_set_cursor_state(SMenuItem* item, SMenuItemCursorState state) {
    teko_check(item);
    teko_check(state < SMenuItemCursorStatesCount, "unknown cursor state");
    lv_obj_update_flag(item->cursor_label, LV_OBJ_FLAG_HIDDEN, state == SMenuItemCursorStateHidden);
    lv_obj_set_style_opa(item->cursor_label, state == SMenuItemCursorStateNormal ? LV_OPA_COVER : LV_OPA_TRANSP,
                         LV_PART_MAIN);
}

SMenuItemSimple* smenu_item_simple_alloc(Widget* parent) {
    teko_check(parent);
    return simple_of(widget_obj_create(&smenu_item_simple_lvgl_class, &parent->obj));
}

SMenuItem* smenu_item_simple_get_base(SMenuItemSimple* item) {
    teko_check(item);
    return &item->base;
}

static void set_primary(SMenuItem* item, lv_obj_t* label, const char* text) {
    lv_label_set_text(label, text);
    if(lv_obj_has_state(&item->widget.obj, LV_STATE_FOCUSED)) lv_label_ext_set_anim_speed(label, kScrollSpeed);
}

void smenu_item_simple_set_primary_text(SMenuItemSimple* item, const char* text) {
    teko_check(item);
    teko_check(text);
    set_primary(&item->base, item->primary_label, text);
}

void smenu_item_simple_set_auxiliary_text(SMenuItemSimple* item, const char* text) {
    teko_check(item);
    lv_label_set_text(item->auxiliary_label, text ? text : "");
    lv_obj_update_flag(item->auxiliary_label, LV_OBJ_FLAG_HIDDEN, text == nullptr);
    fit_right_container(item->base.right_container);
}

SMenuItemEditable* smenu_item_editable_switch_alloc(Widget* parent) {
    teko_check(parent);
    return editable_alloc(parent, SMenuEditableSwitch, 0, 1, 1, nullptr, nullptr);
}

SMenuItemEditable* smenu_item_editable_spinbox_alloc(Widget* parent, const char* suffix, int32_t min, int32_t max,
                                                     int32_t step) {
    teko_check(parent);
    teko_check(max >= min, "spin box range is empty");
    teko_check(step >= 1, "spin box step below 1");
    return editable_alloc(parent, SMenuEditableSpinbox, min, max, step, suffix ? new std::string(suffix) : nullptr,
                          nullptr);
}

SMenuItemEditable* smenu_item_editable_selector_alloc(Widget* parent, const char** choices_text,
                                                      int32_t choices_count) {
    teko_check(parent);
    teko_check(choices_text && choices_count >= 1, "a selector needs choices");
    auto* choices = new std::vector<std::string>();
    for(int32_t i = 0; i < choices_count; i++) {
        teko_check(choices_text[i]);
        choices->emplace_back(choices_text[i]);
    }
    return editable_alloc(parent, SMenuEditableSelector, 0, choices_count - 1, 1, nullptr, choices);
}

void smenu_item_editable_set_primary_text(SMenuItemEditable* item, const char* text) {
    teko_check(item);
    teko_check(text);
    set_primary(&item->base, item->primary_label, text);
}

void smenu_item_editable_set_value(SMenuItemEditable* item, int32_t value) {
    teko_check(item);
    const int32_t clamped = value < item->min ? item->min : value > item->max ? item->max : value;
    if(clamped == item->value) return;
    item->value = clamped;
    editable_update(item);
}

int32_t smenu_item_editable_get_value(SMenuItemEditable* item) {
    teko_check(item);
    return item->value;
}

SMenuItem* smenu_item_editable_get_base(SMenuItemEditable* item) {
    teko_check(item);
    return &item->base;
}

} // extern "C"
