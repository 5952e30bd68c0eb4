/*
 * Shows a text through an inner LVGL label that fills or sizes the surrounding widget. The setters
 * change the string, font or animation template kept in Label and then hand it to the inner label
 * again, because that label holds pointers and does not notice a change behind them. Size and
 * style events on the widget lead to follow_size, which decides whether the inner label follows
 * the widget or its own text. The font registry record stays open from constructor to destructor,
 * so a font can be loaded or given back at any time between.
 */
#include "label_i.h"

#include <core/check.h>
#include <core/record.h>
#include <lv_label_ext.h>

#include <cstdarg>

static void label_constructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void label_destructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void label_event_callback(const lv_obj_class_t* class_p, lv_event_t* e);

const lv_obj_class_t label_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = label_constructor,
    .destructor_cb = label_destructor,
    .event_cb = label_event_callback,
    .user_data = nullptr,
    .name = "widget-label",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(Label),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

// The cast holds only while the widget, with its LVGL object, is the first member of Label.
static Label* of(lv_obj_t* obj) {
    return reinterpret_cast<Label*>(obj);
}

static void label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Label* label = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    label->font_registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    lv_anim_t* tmpl = &label->long_content_anim_template;
    lv_anim_init(tmpl);
    lv_anim_set_delay(tmpl, 0);
    lv_anim_set_repeat_delay(tmpl, 0);
    // Applies to the scrolling long modes, which then run until the mode or the text changes.
    lv_anim_set_repeat_count(tmpl, LV_ANIM_REPEAT_INFINITE);
    label->text = teko_string_alloc();
    label->label = lv_label_create(obj);
    // The style keeps a pointer to the template, not a copy, which is why the template lives in
    // Label and not on the stack.
    lv_obj_set_style_anim(label->label, tmpl, LV_PART_MAIN);
    lv_label_set_text_static(label->label, teko_string_get_cstr(label->text));
}

// The inner label, a child, is already deleted here, so nothing still uses the font or the text.
// The font goes back before the record it came from is closed.
static void label_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Label* label = of(obj);
    if(label->loaded_font) font_registry_unload_font(label->font_registry, label->loaded_font);
    teko_string_free(label->text);
    teko_record_close(RECORD_FONT_REGISTRY);
}

/** A widget sized from outside (a fixed or percent size, or its parent's layout) gives the inner label that
 * size; a content-sized one lets the inner label size itself, so its text wraps only where it must. */
static void follow_size(Label* label) {
    // The theme's styles reach the widget before its constructor has made the inner label.
    if(!label->label) return;
    lv_obj_t* obj = &label->widget.obj;
    // Each axis is decided alone: a widget 80 wide with content height gives the inner label 100 %
    // width and content height, so the text wraps at 80 and the widget grows downwards. w_layout
    // and h_layout are set when the parent's layout, such as flex grow, dictates the size.
    const bool fixed_w = lv_obj_get_style_width(obj, LV_PART_MAIN) != LV_SIZE_CONTENT || obj->w_layout;
    const bool fixed_h = lv_obj_get_style_height(obj, LV_PART_MAIN) != LV_SIZE_CONTENT || obj->h_layout;
    const int32_t w = fixed_w ? LV_PCT(100) : LV_SIZE_CONTENT, h = fixed_h ? LV_PCT(100) : LV_SIZE_CONTENT;
    // A new inner size can resize a content-sized widget and bring this function back through the
    // size event; setting only what differs ends that round.
    if(lv_obj_get_style_width(label->label, LV_PART_MAIN) != w) lv_obj_set_width(label->label, w);
    if(lv_obj_get_style_height(label->label, LV_PART_MAIN) != h) lv_obj_set_height(label->label, h);
}

static void label_event_callback(const lv_obj_class_t*, lv_event_t* e) {
    // The base class handles the event first; a result other than OK means the object may be gone,
    // so it is not touched.
    if(lv_obj_event_base(&label_lvgl_class, e) != LV_RESULT_OK) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    if(lv_event_get_code(e) == LV_EVENT_SIZE_CHANGED || lv_event_get_code(e) == LV_EVENT_STYLE_CHANGED) {
        follow_size(of(obj));
    }
}

Label* label_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&label_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    // Style events that came before the inner label existed were skipped, so the sizes are brought
    // up to date once here.
    follow_size(of(obj));
    return of(obj);
}

void label_free(Label* label) {
    teko_check(label);
    lv_obj_delete(&label->widget.obj);
}

Widget* label_get_base(Label* label) {
    teko_check(label);
    return &label->widget;
}

// Needed after each change of the string: its buffer may have moved, and even at the same address
// the inner label must measure the text again.
static void show(Label* label) {
    lv_label_set_text_static(label->label, teko_string_get_cstr(label->text));
}

void label_set_text(Label* label, const char* text) {
    teko_check(label);
    teko_check(text);
    teko_string_set_str(label->text, text);
    show(label);
}

void label_set_text_fmt(Label* label, const char* fmt, ...) {
    teko_check(label);
    teko_check(fmt);
    va_list args;
    va_start(args, fmt);
    teko_string_vprintf(label->text, fmt, args);
    va_end(args);
    show(label);
}

void label_set_text_color(Label* label, Color color) {
    teko_check(label);
    // Set on the inner label itself, so it wins over a text colour inherited from the widget. An
    // alpha of 128 gives about half opacity.
    lv_obj_set_style_text_color(label->label, lv_color_make(color.r, color.g, color.b), LV_PART_MAIN);
    lv_obj_set_style_text_opa(label->label, color.a, LV_PART_MAIN);
}

void label_set_inline_text_color_formatting(Label* label, bool enabled) {
    teko_check(label);
    lv_label_set_recolor(label->label, enabled);
}

void label_set_line_spacing(Label* label, int32_t spacing) {
    teko_check(label);
    // Set on the widget: the inner label inherits it.
    lv_obj_set_style_text_line_space(&label->widget.obj, spacing, LV_PART_MAIN);
}

void label_set_long_content_mode(Label* label, LabelLongContentMode mode) {
    teko_check(label);
    teko_check(mode < LabelLongContentModeCount);
    lv_label_set_long_mode(label->label, lv_label_long_mode_t(mode));
}

/** The template changed in place: the inner label takes it again and restarts its scroll. */
static void template_changed(Label* label) {
    lv_obj_set_style_anim(label->label, &label->long_content_anim_template, LV_PART_MAIN);
}

void label_set_long_content_anim_start_delay(Label* label, uint32_t delay_ms) {
    teko_check(label);
    lv_anim_set_delay(&label->long_content_anim_template, delay_ms);
    template_changed(label);
}

void label_set_long_content_anim_repeat_delay(Label* label, uint32_t delay_ms) {
    teko_check(label);
    lv_anim_set_repeat_delay(&label->long_content_anim_template, delay_ms);
    template_changed(label);
}

void label_set_long_content_anim_speed(Label* label, uint32_t px_per_min) {
    teko_check(label);
    // The speed goes to the inner label directly; the template carries only the delays and the
    // repeat count.
    lv_label_ext_set_anim_speed(label->label, px_per_min);
}

void label_set_font(Label* label, const char* font_path) {
    teko_check(label);
    teko_check(font_path);
    // Null on the first call, as LVGL zeroes a new instance; after that the widget holds one font
    // at a time.
    if(label->loaded_font) font_registry_unload_font(label->font_registry, label->loaded_font);
    label->loaded_font = font_registry_load_font(label->font_registry, font_path);
    lv_obj_set_style_text_font(label->label, label->loaded_font, LV_PART_MAIN);
}
