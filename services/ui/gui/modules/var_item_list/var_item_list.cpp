#include "var_item_list_i.h"

#include <widget_class.h>
#include <core/check.h>
#include <lv_label_ext.h>

#include <cinttypes>
#include <cstdio>

namespace {

constexpr uint32_t kScrollSpeed = 1000; // pixels a minute
constexpr int32_t kFaderWidth = 10;
constexpr const char* kInfinity = "\xE2\x88\x9E";

const lv_anim_t* item_anim_template() {
    static lv_anim_t tmpl;
    static bool made = false;
    if(!made) {
        lv_anim_init(&tmpl);
        lv_anim_set_delay(&tmpl, 1000);
        lv_anim_set_repeat_delay(&tmpl, 2500);
        lv_anim_set_repeat_count(&tmpl, LV_ANIM_REPEAT_INFINITE);
        made = true;
    }
    return &tmpl;
}

lv_obj_t* one_line_label(lv_obj_t* parent) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, "");
    lv_label_ext_set_max_lines(label, 1);
    lv_obj_set_style_anim(label, item_anim_template(), LV_PART_MAIN);
    return label;
}

void scroll(lv_obj_t* label) {
    lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_label_ext_set_anim_speed(label, kScrollSpeed);
}

VarItem* item_of_editor(VarItemEditor* editor) {
    return reinterpret_cast<VarItem*>(lv_obj_get_parent(&editor->obj));
}

bool is_edited(const VarItemEditor* editor) {
    return lv_obj_has_state(&editor->obj, LV_STATE_EDITED);
}

// Editor.

void editor_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* editor = reinterpret_cast<VarItemEditor*>(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    editor->arrow_left = widget_obj_create(&var_item_arrow_lvgl_class, obj);
    lv_label_set_text(editor->arrow_left, "\xE2\x80\xB9");
    editor->text = one_line_label(obj);
    lv_label_set_long_mode(editor->text, LV_LABEL_LONG_DOT);
    editor->arrow_right = widget_obj_create(&var_item_arrow_lvgl_class, obj);
    lv_label_set_text(editor->arrow_right, "\xE2\x80\xBA");
}

void editor_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* editor = reinterpret_cast<VarItemEditor*>(obj);
    delete editor->suffix;
    delete editor->choices;
}

void set_edited(VarItemEditor* editor, bool on) {
    VarItem* item = item_of_editor(editor);
    lv_obj_set_state(&editor->obj, LV_STATE_EDITED, on);
    lv_obj_set_state(&item->widget.obj, LV_STATE_FOCUSED, !on);
    lv_obj_set_state(item->cursor, LV_STATE_FOCUSED, !on);
    lv_obj_set_state(item->cursor, LV_STATE_EDITED, on);
    if(on) {
        lv_label_set_long_mode(item->label, item->label_long_mode);
        scroll(editor->text);
    } else {
        scroll(item->label);
        lv_label_set_long_mode(editor->text, LV_LABEL_LONG_DOT);
    }
}

void step_by(VarItemEditor* editor, bool up) {
    const int64_t min = editor->min, step = editor->step, value = editor->value;
    if(up) {
        if(value >= editor->max) return;
        editor->value = int32_t(min + step * ((value - min) / step + 1));
    } else {
        if(value <= min) return;
        editor->value = int32_t(min + step * ((value - min - 1) / step));
    }
    if(editor->callback) editor->callback(item_of_editor(editor), editor->context);
    var_item_editor_update(editor);
}

// Row.

void var_item_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* item = reinterpret_cast<VarItem*>(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    item->cursor = widget_obj_create(&var_item_cursor_lvgl_class, obj);
    lv_label_set_text(item->cursor, "\xE2\x96\xB6");
    item->label_box = lv_obj_create(obj);
    lv_obj_remove_style_all(item->label_box);
    lv_obj_set_flex_grow(item->label_box, 1);
    lv_obj_set_height(item->label_box, LV_SIZE_CONTENT);
    lv_obj_remove_flag(item->label_box, LV_OBJ_FLAG_SCROLLABLE);
    // A row of one: the label follows the box's width as the row's layout grows it.
    lv_obj_set_flex_flow(item->label_box, LV_FLEX_FLOW_ROW);
    item->label = one_line_label(item->label_box);
    lv_obj_set_flex_grow(item->label, 1);
    item->editor = reinterpret_cast<VarItemEditor*>(widget_obj_create(&var_item_editor_lvgl_class, obj));
    item->label_long_mode = LV_LABEL_LONG_DOT;
    lv_label_set_long_mode(item->label, item->label_long_mode);
}

void apply_display_style(VarItem* item, lv_label_long_mode_t mode, bool fader, int32_t box_min, int32_t text_max) {
    item->label_long_mode = mode;
    item->do_draw_fader = fader;
    lv_obj_set_style_min_width(item->label_box, box_min, LV_PART_MAIN);
    lv_obj_set_style_max_width(item->editor->text, text_max, LV_PART_MAIN);
    lv_label_set_long_mode(item->label, mode);
}

void var_item_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    apply_display_style(reinterpret_cast<VarItem*>(widget), LV_LABEL_LONG_CLIP, true, 28, 30);
}

void var_item_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    apply_display_style(reinterpret_cast<VarItem*>(widget), LV_LABEL_LONG_DOT, false, 56, 58);
}

void draw_fader(VarItem* item, lv_layer_t* layer) {
    lv_area_t row, editor;
    lv_obj_get_coords(&item->widget.obj, &row);
    lv_obj_get_coords(&item->editor->obj, &editor);
    const lv_area_t area = {editor.x1 - kFaderWidth, row.y1, editor.x1 - 1, row.y2};
    widget_draw_fade_out(layer, &area);
}

void var_item_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    auto* item = reinterpret_cast<VarItem*>(lv_event_get_current_target_obj(e));
    switch(lv_event_get_code(e)) {
    case LV_EVENT_FOCUSED:
        lv_obj_add_state(item->cursor, LV_STATE_FOCUSED);
        if(is_edited(item->editor)) {
            scroll(item->editor->text);
            lv_label_set_long_mode(item->label, item->label_long_mode);
        } else {
            scroll(item->label);
            lv_label_set_long_mode(item->editor->text, LV_LABEL_LONG_DOT);
        }
        break;
    case LV_EVENT_DEFOCUSED:
        lv_obj_remove_state(item->cursor, LV_STATE_FOCUSED);
        lv_label_set_long_mode(item->label, item->label_long_mode);
        lv_label_set_long_mode(item->editor->text, LV_LABEL_LONG_DOT);
        break;
    case LV_EVENT_DRAW_POST:
        if(item->do_draw_fader) draw_fader(item, lv_event_get_layer(e));
        break;
    default:
        break;
    }
}

// List.

void activate(lv_obj_t* row) {
    auto* list = reinterpret_cast<VarItemList*>(lv_obj_get_parent(row));
    var_item_list_enter_edit_mode(list, reinterpret_cast<VarItem*>(row));
}

bool var_item_list_input_callback(Widget* widget, const InputEvent* event) {
    auto* list = reinterpret_cast<VarItemList*>(widget);
    if(event->type != InputTypeShort) return false;
    VarItemEditor* edited = list->edited;
    if(!edited) {
        if(event->key == InputKeyBack) return false;
        return menu_base_handle_input(&list->base, event, activate);
    }
    switch(event->key) {
    case InputKeyUp:
    case InputKeyDown:
        step_by(edited, event->key == InputKeyUp);
        return true;
    case InputKeyOk:
    case InputKeyStart:
        var_item_list_exit_edit_mode(list, false);
        return true;
    case InputKeyBack:
        return var_item_list_exit_edit_mode(list, true);
    default:
        return false;
    }
}

const WidgetClassData var_item_list_class_data = {var_item_list_input_callback, {nullptr, nullptr}, nullptr};
const WidgetClassData var_item_class_data = {nullptr, {var_item_style_front, var_item_style_back}, nullptr};

VarItem* add_row(VarItemList* list, const char* label, VarItemType type, int32_t min, int32_t max, uint32_t step,
                 VarItemChangeCallback callback, void* context, std::vector<std::string>* choices = nullptr) {
    teko_check(list);
    teko_check(label);
    teko_check(min <= max, "Range error: min > max");
    teko_check(step != 0, "Step error: step must be non-zero");
    teko_check((int64_t(max) - min) % step == 0, "Step error: range must be evenly divisible");
    auto* item = reinterpret_cast<VarItem*>(widget_obj_create(&var_item_lvgl_class, &list->base.base.obj));
    lv_label_set_text(item->label, label);
    VarItemEditor* editor = item->editor;
    editor->type = type;
    editor->min = min;
    editor->max = max;
    editor->step = step;
    editor->value = min;
    editor->callback = callback;
    editor->context = context;
    editor->choices = choices;
    lv_group_add_obj(list->base.group, &item->widget.obj);
    var_item_editor_update(editor);
    return item;
}

void set_suffix(VarItemEditor* editor, const char* suffix) {
    if(!suffix) return;
    teko_check(editor->type != VarItemTypeTimebox && editor->type != VarItemTypeSwitch, "no suffix on this row");
    teko_check(!editor->suffix, "suffix set twice");
    editor->suffix = new std::string(suffix);
    var_item_editor_update(editor);
}

} // namespace

void var_item_editor_update(VarItemEditor* editor) {
    const int32_t value = editor->value;
    lv_obj_set_state(editor->arrow_left, LV_STATE_DISABLED, value == editor->min);
    lv_obj_set_state(editor->arrow_right, LV_STATE_DISABLED, value == editor->max);
    const bool infinite = ((editor->flags & VAR_ITEM_FLAG_INFINITE_MIN) && value == editor->min) ||
                          ((editor->flags & VAR_ITEM_FLAG_INFINITE_MAX) && value == editor->max);
    if(infinite) {
        lv_label_set_text(editor->text, kInfinity);
        return;
    }
    switch(editor->type) {
    case VarItemTypeSpinbox:
        if(editor->suffix) {
            lv_label_set_text_fmt(editor->text, "%" PRId32 " %s", value, editor->suffix->c_str());
        } else {
            lv_label_set_text_fmt(editor->text, "%" PRId32, value);
        }
        break;
    case VarItemTypeTimebox: {
        const int32_t h = value / 60, m = value % 60;
        // Zero reads "0 m", not "0 h".
        if(h == 0) {
            lv_label_set_text_fmt(editor->text, "%" PRId32 " m", m);
        } else if(m == 0) {
            lv_label_set_text_fmt(editor->text, "%" PRId32 " h", h);
        } else {
            lv_label_set_text_fmt(editor->text, "%" PRId32 ":%02" PRId32, h, m < 0 ? -m : m);
        }
        break;
    }
    case VarItemTypeSelector: {
        teko_check(editor->choices && value >= 0 && uint32_t(value) < editor->choices->size(),
                   "selector value outside its choices");
        const std::string& choice = (*editor->choices)[size_t(value)];
        if(editor->suffix) {
            lv_label_set_text_fmt(editor->text, "%s %s", choice.c_str(), editor->suffix->c_str());
        } else {
            lv_label_set_text(editor->text, choice.c_str());
        }
        break;
    }
    case VarItemTypeSwitch:
        lv_label_set_text(editor->text, value != 0 ? "On" : "Off");
        break;
    default:
        teko_crash("unknown row type");
    }
}

extern "C" {

const lv_obj_class_t var_item_list_lvgl_class = {
    .base_class = &menu_base_lvgl_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&var_item_list_class_data),
    .name = "widget-var-item-list",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(VarItemList),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t var_item_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = var_item_constructor,
    .destructor_cb = nullptr,
    .event_cb = var_item_lvgl_event,
    .user_data = const_cast<WidgetClassData*>(&var_item_class_data),
    .name = "var-item",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(VarItem),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t var_item_editor_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = editor_constructor,
    .destructor_cb = editor_destructor,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "var-item-editor",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(VarItemEditor),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

WIDGET_LABEL_PART_CLASS(var_item_cursor_lvgl_class, "var-item-cursor")
WIDGET_LABEL_PART_CLASS(var_item_arrow_lvgl_class, "var-item-arrow")

VarItemList* var_item_list_alloc(Widget* parent) {
    teko_check(parent);
    return reinterpret_cast<VarItemList*>(widget_obj_create(&var_item_list_lvgl_class, &parent->obj));
}

void var_item_list_free(VarItemList* list) {
    teko_check(list);
    lv_obj_delete(&list->base.base.obj);
}

Widget* var_item_list_get_base(VarItemList* list) {
    teko_check(list);
    return &list->base.base;
}

VarItem* var_item_list_add_spinbox(VarItemList* list, const char* label, const char* suffix, int32_t min, int32_t max,
                                   uint32_t step, VarItemChangeCallback callback, void* context) {
    VarItem* item = add_row(list, label, VarItemTypeSpinbox, min, max, step, callback, context);
    set_suffix(item->editor, suffix);
    return item;
}

VarItem* var_item_list_add_timebox(VarItemList* list, const char* label, int32_t min_mn, int32_t max_mn,
                                   uint32_t step_mn, VarItemChangeCallback callback, void* context) {
    return add_row(list, label, VarItemTypeTimebox, min_mn, max_mn, step_mn, callback, context);
}

VarItem* var_item_list_add_selector(VarItemList* list, const char* label, const char* suffix, const char** choice_text,
                                    uint32_t choice_count, VarItemChangeCallback callback, void* context) {
    teko_check(choice_text && choice_count > 0, "a selector needs choices");
    teko_check(choice_count <= uint32_t(INT32_MAX));
    auto* choices = new std::vector<std::string>();
    for(uint32_t i = 0; i < choice_count; i++) {
        teko_check(choice_text[i]);
        choices->emplace_back(choice_text[i]);
    }
    VarItem* item =
        add_row(list, label, VarItemTypeSelector, 0, int32_t(choice_count - 1), 1, callback, context, choices);
    set_suffix(item->editor, suffix);
    return item;
}

VarItem* var_item_list_add_switch(VarItemList* list, const char* label, VarItemChangeCallback callback, void* context) {
    return add_row(list, label, VarItemTypeSwitch, 0, 1, 1, callback, context);
}

void var_item_set_value(VarItem* item, int32_t value) {
    teko_check(item);
    VarItemEditor* editor = item->editor;
    int64_t v = value < editor->min ? editor->min : value > editor->max ? editor->max : value;
    v = editor->min + int64_t(editor->step) * ((v - editor->min) / editor->step);
    if(int32_t(v) == editor->value) return;
    editor->value = int32_t(v);
    var_item_editor_update(editor);
}

int32_t var_item_get_value(const VarItem* item) {
    teko_check(item);
    return item->editor->value;
}

void var_item_set_flags(VarItem* item, uint32_t flags) {
    teko_check(item);
    item->editor->flags = flags;
    var_item_editor_update(item->editor);
}

void var_item_focus(VarItem* item) {
    teko_check(item);
    lv_group_focus_obj(&item->widget.obj);
}

void var_item_set_visible(VarItem* item, bool visible) {
    teko_check(item);
    lv_obj_t* row = &item->widget.obj;
    auto* list = reinterpret_cast<VarItemList*>(lv_obj_get_parent(row));
    lv_group_t* group = list->base.group;
    lv_obj_t* focused = lv_group_get_focused(group);
    widget_set_visible(&item->widget, visible);
    // The focus order is the shown rows in row order: rebuilt, since a row shown again goes back in its place.
    lv_group_remove_all_objs(group);
    lv_obj_t* list_obj = &list->base.base.obj;
    const uint32_t count = lv_obj_get_child_count(list_obj);
    for(uint32_t i = 0; i < count; i++) {
        lv_obj_t* child = lv_obj_get_child(list_obj, int32_t(i));
        if(lv_obj_check_type(child, &var_item_lvgl_class) && !lv_obj_has_flag(child, LV_OBJ_FLAG_HIDDEN)) {
            lv_group_add_obj(group, child);
        }
    }
    if(focused && focused->group == group) lv_group_focus_obj(focused);
}

void var_item_list_enter_edit_mode(VarItemList* list, VarItem* item) {
    teko_check(list);
    teko_check(item);
    var_item_list_exit_edit_mode(list, false);
    lv_group_focus_obj(&item->widget.obj);
    list->edited = item->editor;
    set_edited(item->editor, true);
}

bool var_item_list_exit_edit_mode(VarItemList* list, bool apply_changes) {
    teko_check(list);
    VarItemEditor* editor = list->edited;
    if(!editor) return false;
    list->edited = nullptr;
    set_edited(editor, false);
    if(apply_changes && editor->callback) editor->callback(item_of_editor(editor), editor->context);
    return true;
}

} // extern "C"
