/*
 * Builds a dialog from an icon, a block of two texts and two options, and turns key presses into a
 * choice. The dialog's own LVGL group holds the focus, which is the only record of the selected
 * option: keys and dialog_select_option move it, and Ok or Start reads it back to pass the
 * option's index to the callback. Each option hands its focus state on to its arrow and label,
 * where the colours of dialog_set_option_colors apply. The constructor creates all parts once; the
 * setters only change or hide them.
 */
#include "dialog_i.h"

#include <widget_class.h>
#include <core/check.h>

namespace {

// Relies on the widget being the first member of Dialog and the LVGL object the first of the
// widget.
Dialog* of(lv_obj_t* obj) {
    return reinterpret_cast<Dialog*>(obj);
}

void dialog_option_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The base class handles the event first; any result but OK means the object may be gone, so
    // it is not touched again.
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    auto* option = reinterpret_cast<DialogOption*>(lv_event_get_current_target_obj(e));
    const lv_event_code_t code = lv_event_get_code(e);
    if(code != LV_EVENT_FOCUSED && code != LV_EVENT_DEFOCUSED) return;
    const bool focused = code == LV_EVENT_FOCUSED;
    // The group focuses the option itself, not its children. Without this copy of the state their
    // styles for LV_STATE_FOCUSED would not take effect.
    lv_obj_set_state(option->arrow, LV_STATE_FOCUSED, focused);
    lv_obj_set_state(option->label, LV_STATE_FOCUSED, focused);
}

void dialog_option_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* option = reinterpret_cast<DialogOption*>(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    // Creation order is display order in a flex row: the arrow comes before the label.
    option->arrow = widget_obj_create(&dialog_cursor_lvgl_class, obj);
    lv_label_set_text(option->arrow, "\xE2\x96\xB6");
    option->label = lv_label_create(obj);
    lv_label_set_text(option->label, "");
    lv_label_set_long_mode(option->label, LV_LABEL_LONG_SCROLL);
    lv_obj_set_size(option->label, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
}

// True means the key was used. Presses of another type and other keys return false, while Ok and
// Start count as used even with no callback set.
bool dialog_input_callback(Widget* widget, const InputEvent* event) {
    Dialog* dialog = reinterpret_cast<Dialog*>(widget);
    if(event->type != InputTypeShort) return false;
    switch(event->key) {
    case InputKeyUp:
        lv_group_focus_next(dialog->options_group);
        return true;
    case InputKeyDown:
        lv_group_focus_prev(dialog->options_group);
        return true;
    case InputKeyOk:
    case InputKeyStart: {
        // The callback may free the dialog: nothing is read after it.
        const auto* focused = reinterpret_cast<const DialogOption*>(lv_group_get_focused(dialog->options_group));
        if(dialog->callback && focused) dialog->callback(focused->index, dialog->context);
        return true;
    }
    default:
        return false;
    }
}

void dialog_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Dialog* dialog = of(obj);
    lv_obj_set_scrollbar_mode(obj, LV_SCROLLBAR_MODE_OFF);
    dialog->icon = lv_image_create(obj);
    // Hidden children take no room in a flex layout, so a dialog without an icon or second text
    // leaves no gap for them.
    lv_obj_add_flag(dialog->icon, LV_OBJ_FLAG_HIDDEN);
    dialog->text_cont = lv_obj_create(obj);
    lv_obj_set_style_pad_all(dialog->text_cont, 0, LV_PART_MAIN);
    dialog->text_main = widget_obj_create(&dialog_text_lvgl_class, dialog->text_cont);
    lv_label_set_text(dialog->text_main, "");
    lv_label_set_long_mode(dialog->text_main, LV_LABEL_LONG_DOT);
    dialog->text_sub = widget_obj_create(&dialog_text_sub_lvgl_class, dialog->text_cont);
    lv_label_set_text(dialog->text_sub, "");
    lv_label_set_long_mode(dialog->text_sub, LV_LABEL_LONG_DOT);
    lv_obj_add_flag(dialog->text_sub, LV_OBJ_FLAG_HIDDEN);
    dialog->options_cont = lv_obj_create(obj);
    lv_obj_set_flex_flow(dialog->options_cont, LV_FLEX_FLOW_COLUMN);

    // The theme has set the dialog's flow by now: a column on the back display, a row on the front.
    const lv_flex_flow_t flow = lv_obj_get_style_flex_flow(obj, LV_PART_MAIN);
    // Column: the text block and the options each take the full width, one above the other, and
    // are as high as their content.
    if(flow == LV_FLEX_FLOW_COLUMN) {
        lv_obj_set_flex_flow(dialog->text_cont, LV_FLEX_FLOW_ROW);
        lv_obj_set_flex_align(dialog->text_cont, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
        lv_obj_set_size(dialog->text_cont, LV_PCT(100), LV_SIZE_CONTENT);
        lv_obj_set_size(dialog->options_cont, LV_PCT(100), LV_SIZE_CONTENT);
    } else {
        // Row: icon, texts and options stand side by side. The options keep their content's width
        // and the text block grows into what is left.
        lv_obj_set_style_margin_right(dialog->icon, 2, LV_PART_MAIN);
        lv_obj_set_flex_flow(dialog->text_cont, LV_FLEX_FLOW_COLUMN);
        lv_obj_set_flex_align(dialog->text_cont, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
        lv_obj_set_size(dialog->text_cont, LV_PCT(100), LV_PCT(100));
        lv_obj_set_flex_grow(dialog->text_cont, 1);
        lv_obj_set_size(dialog->options_cont, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        // A negative gap moves the two option rows closer together than their own heights would
        // put them.
        lv_obj_set_style_pad_row(dialog->options_cont, -2, LV_PART_MAIN);
    }
    // A line of the second text at most.
    const lv_font_t* sub_font = lv_obj_get_style_text_font(dialog->text_sub, LV_PART_MAIN);
    if(sub_font) lv_obj_set_style_max_height(dialog->text_sub, sub_font->line_height, LV_PART_MAIN);

    dialog->options_group = lv_group_create();
    // Focus stops at the first and last option instead of going round.
    lv_group_set_wrap(dialog->options_group, false);
    for(uint8_t i = 0; i < 2; i++) {
        auto* option =
            reinterpret_cast<DialogOption*>(widget_obj_create(&dialog_option_lvgl_class, dialog->options_cont));
        option->index = i;
        dialog->options[i] = option;
        // LVGL focuses the first object added to an empty group, so option 0 starts selected. The
        // focus event reaches its arrow and label, which its constructor has already created.
        lv_group_add_obj(dialog->options_group, &option->obj);
    }
}

void dialog_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // The group is not part of the object tree, so deleting the dialog's objects does not free it.
    lv_group_delete(of(obj)->options_group);
}

// Reaches the widget class through user_data of dialog_lvgl_class; the input callback is its only
// entry set.
const WidgetClassData dialog_class_data = {dialog_input_callback, {nullptr, nullptr}, nullptr};

} // namespace

extern "C" {

const lv_obj_class_t dialog_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = dialog_constructor,
    .destructor_cb = dialog_destructor,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&dialog_class_data),
    .name = "widget-dialog",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(Dialog),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

const lv_obj_class_t dialog_option_lvgl_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = dialog_option_constructor,
    .destructor_cb = nullptr,
    .event_cb = dialog_option_lvgl_event,
    .user_data = nullptr,
    .name = "dialog-option",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(DialogOption),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

WIDGET_LABEL_PART_CLASS(dialog_text_lvgl_class, "dialog-text")
WIDGET_LABEL_PART_CLASS(dialog_text_sub_lvgl_class, "dialog-text-sub")
WIDGET_LABEL_PART_CLASS(dialog_cursor_lvgl_class, "dialog-cursor")

Dialog* dialog_alloc(Widget* parent) {
    teko_check(parent);
    // Creating the object runs dialog_constructor, so the parts and options exist before a setter
    // can be called.
    return of(widget_obj_create(&dialog_lvgl_class, &parent->obj));
}

void dialog_free(Dialog* dialog) {
    teko_check(dialog);
    lv_obj_delete(&dialog->widget.obj);
}

void dialog_set_text(Dialog* dialog, const char* text) {
    teko_check(dialog);
    teko_check(text);
    lv_label_set_text(dialog->text_main, text);
}

void dialog_set_text_sub(Dialog* dialog, const char* text) {
    teko_check(dialog);
    lv_label_set_text(dialog->text_sub, text ? text : "");
    // Only null hides the label; an empty string leaves it visible without text.
    lv_obj_update_flag(dialog->text_sub, LV_OBJ_FLAG_HIDDEN, text == nullptr);
}

void dialog_set_options(Dialog* dialog, const char* text_0, const char* text_1) {
    teko_check(dialog);
    teko_check(text_0);
    teko_check(text_1);
    lv_label_set_text(dialog->options[0]->label, text_0);
    lv_label_set_text(dialog->options[1]->label, text_1);
}

void dialog_set_option_colors(Dialog* dialog, Color color_0, Color color_1) {
    teko_check(dialog);
    const Color colors[2] = {color_0, color_1};
    for(uint8_t i = 0; i < 2; i++) {
        const lv_color_t c = lv_color_make(colors[i].r, colors[i].g, colors[i].b);
        // Set for the focused state alone: an option without the focus keeps its usual colours.
        // Alpha is not used.
        lv_obj_set_style_text_color(dialog->options[i]->arrow, c, LV_STATE_FOCUSED);
        lv_obj_set_style_text_color(dialog->options[i]->label, c, LV_STATE_FOCUSED);
    }
}

void dialog_select_option(Dialog* dialog, uint8_t index) {
    teko_check(dialog);
    teko_check(index < 2, "dialog option out of range");
    // Moving the focus sends the events that update both options' arrows and labels; the dialog's
    // callback is not called.
    lv_group_focus_obj(&dialog->options[index]->obj);
}

void dialog_set_callback(Dialog* dialog, DialogCallback callback, void* context) {
    teko_check(dialog);
    // Replaces the earlier callback and context together; a null callback turns reporting off.
    dialog->callback = callback;
    dialog->context = context;
}

void dialog_set_icon(Dialog* dialog, const char* icon_source) {
    teko_check(dialog);
    lv_image_set_src(dialog->icon, icon_source);
    lv_obj_update_flag(dialog->icon, LV_OBJ_FLAG_HIDDEN, icon_source == nullptr);
}

} // extern "C"
