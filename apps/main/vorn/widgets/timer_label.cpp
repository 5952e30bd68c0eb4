/*
 * Shows a remaining time with the word "LEFT" below it, over a gradient that darkens the picture
 * behind the text. Setting the time chooses the format and font and, in the last seconds, starts
 * the colour changes of the countdown. Showing and hiding slide the gradient and fade the text,
 * while the widget itself stays in place and goes on taking new times. The animations are told
 * apart by their target object and step function, so colour, slide and fade can run side by side.
 */
#include "timer_label.h"

#include <font_registry.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>

#include <initializer_list>

namespace {

constexpr const char* kFontRegular = "/ext/apps_assets/shared/fonts/vorn_regular_7.font";
constexpr const char* kFontCondensed = "/ext/apps_assets/shared/fonts/vorn_condensed_7.font";
constexpr const char* kFontSmallNum = "/ext/apps_assets/shared/fonts/vorn_superscript_7.font";

// Also the gradient's x position when hidden: moved by the full width, it lies just outside the
// widget.
constexpr int32_t kWidth = 40;
constexpr uint32_t kSlideMs = 667;
constexpr uint32_t kFadeMs = 333;
// The text waits until the gradient has darkened some of the picture. It is fully visible after
// 250 + 333 = 583 ms, before the slide ends at 667 ms.
constexpr uint32_t kFadeInDelayMs = 250;
constexpr uint32_t kWarnFadeMs = 1000;
constexpr uint32_t kBlinkInMs = 333;
// Together with kBlinkInMs this makes 1000 ms, so a blink is back at the base colour when the next
// second arrives.
constexpr uint32_t kBlinkOutMs = 667;

} // namespace

struct TimerLabel {
    Widget base;
    lv_obj_t* bg_gradient;
    lv_obj_t* main_layout;
    lv_obj_t* top_layout;
    lv_obj_t* main_label;
    lv_obj_t* seconds_label;
    lv_obj_t* bottom_label;
    lv_color_t countdown_base_color;
    lv_color_t countdown_blink_color;
    const lv_font_t* font_regular;
    const lv_font_t* font_condensed;
    const lv_font_t* font_small_num;
    // The constructor does not set it and relies on zeroed memory: a new label counts as shown,
    // which matches its gradient at x 0 and its opaque text.
    bool is_hidden;
    // The two ends of the running colour change.
    lv_color_t color_from;
    lv_color_t color_to;
};

namespace {

TimerLabel* of(lv_obj_t* obj) {
    return reinterpret_cast<TimerLabel*>(obj);
}

lv_obj_t* plain(lv_obj_t* parent) {
    lv_obj_t* obj = &widget_alloc(reinterpret_cast<Widget*>(parent))->obj;
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(obj, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    return obj;
}

lv_obj_t* text(lv_obj_t* parent, const lv_font_t* font, const char* initial) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, initial);
    lv_obj_set_style_text_font(label, font, LV_PART_MAIN);
    lv_obj_set_style_text_color(label, lv_color_white(), LV_PART_MAIN);
    return label;
}

void set_text_color(TimerLabel* label, lv_color_t color) {
    for(lv_obj_t* obj : {label->main_label, label->seconds_label, label->bottom_label}) {
        lv_obj_set_style_text_color(obj, color, LV_PART_MAIN);
    }
}

// lv_color_mix() returns its first colour at 255 and its second at 0, so the change runs from
// color_from to color_to.
void color_step(void* var, int32_t value) {
    TimerLabel* label = of(static_cast<lv_obj_t*>(var));
    set_text_color(label, lv_color_mix(label->color_to, label->color_from, uint8_t(value)));
}

// The two colours are copied into the label because the step function gets only the object and a
// number. Starting again replaces a running colour change, as LVGL keeps one animation for each
// target and step function. With back_ms at 0 there is no way back and the text stays in the
// second colour.
void run_color(TimerLabel* label, lv_color_t from, lv_color_t to, uint32_t in_ms, uint32_t back_ms) {
    label->color_from = from;
    label->color_to = to;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, label);
    lv_anim_set_exec_cb(&a, color_step);
    lv_anim_set_values(&a, 0, 255);
    lv_anim_set_duration(&a, in_ms);
    lv_anim_set_playback_duration(&a, back_ms);
    // LVGL copies the descriptor, so a local variable is enough.
    lv_anim_start(&a);
}

void slide_step(void* var, int32_t value) {
    lv_obj_set_x(static_cast<lv_obj_t*>(var), value);
}

void opacity_step(void* var, int32_t value) {
    lv_obj_set_style_opa(static_cast<lv_obj_t*>(var), lv_opa_t(value), LV_PART_MAIN);
}

void run_slide(TimerLabel* label, int32_t to) {
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, label->bg_gradient);
    lv_anim_set_exec_cb(&a, slide_step);
    // Starts from the current position, so a slide that is interrupted at x 15 turns round there
    // instead of jumping to an end.
    lv_anim_set_values(&a, lv_obj_get_style_x(label->bg_gradient, LV_PART_MAIN), to);
    lv_anim_set_duration(&a, kSlideMs);
    lv_anim_set_path_cb(&a, lv_anim_path_custom_bezier3);
    // LVGL counts 1024 as 1.0, so this is a curve of about (0.1, 0.5) and (0.35, 1.0): it starts
    // fast and settles slowly.
    lv_anim_set_bezier3_param(&a, 102, 512, 358, 1024);
    lv_anim_start(&a);
}

void run_opacity(TimerLabel* label, lv_opa_t to, uint32_t delay_ms) {
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, label->main_layout);
    lv_anim_set_exec_cb(&a, opacity_step);
    lv_anim_set_values(&a, lv_obj_get_style_opa(label->main_layout, LV_PART_MAIN), to);
    lv_anim_set_duration(&a, kFadeMs);
    lv_anim_set_delay(&a, delay_ms);
    // With early apply LVGL would write the start value at once, even though a delay is set.
    lv_anim_set_early_apply(&a, false);
    lv_anim_start(&a);
}

// Jumps to an end state. The animations have to be deleted first, or their next step would
// overwrite the values set here.
void place(TimerLabel* label, int32_t bg_x, lv_opa_t opacity) {
    lv_anim_delete(label->bg_gradient, slide_step);
    lv_anim_delete(label->main_layout, opacity_step);
    lv_obj_set_x(label->bg_gradient, bg_x);
    lv_obj_set_style_opa(label->main_layout, opacity, LV_PART_MAIN);
}

void timer_label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    TimerLabel* label = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    auto* registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    label->font_regular = font_registry_load_font(registry, kFontRegular);
    label->font_condensed = font_registry_load_font(registry, kFontCondensed);
    label->font_small_num = font_registry_load_font(registry, kFontSmallNum);
    // The record is needed only for loading. The fonts stay in use until the destructor opens it
    // again and unloads them.
    teko_record_close(RECORD_FONT_REGISTRY);

    // Multiplied over what is behind: white keeps the picture, black hides it where the text stands.
    label->bg_gradient = plain(obj);
    lv_obj_set_size(label->bg_gradient, LV_PCT(100), LV_PCT(100));
    lv_obj_set_style_bg_color(label->bg_gradient, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_color(label->bg_gradient, lv_color_black(), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(label->bg_gradient, LV_GRAD_DIR_HOR, LV_PART_MAIN);
    lv_obj_set_style_bg_main_stop(label->bg_gradient, 0, LV_PART_MAIN);
    // Stops run from 0 to 255, so black is reached at 63 / 255 of 40 pixels, about 10. The text
    // layout starts at x 10, just where the full black begins.
    lv_obj_set_style_bg_grad_stop(label->bg_gradient, 63, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(label->bg_gradient, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_blend_mode(label->bg_gradient, LV_BLEND_MODE_MULTIPLY, LV_PART_MAIN);
    lv_obj_add_flag(label->bg_gradient, LV_OBJ_FLAG_HIDDEN);

    label->main_layout = plain(obj);
    lv_obj_set_x(label->main_layout, 10);
    lv_obj_set_flex_flow(label->main_layout, LV_FLEX_FLOW_COLUMN);
    label->top_layout = plain(label->main_layout);
    lv_obj_set_flex_flow(label->top_layout, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_column(label->top_layout, 1, LV_PART_MAIN);
    // No negative margins around the digits: the card's 7-pixel fonts fill their line from its first row down to
    // one row above the next, so pulling the row up cut the digits' tops and pulling "LEFT" up overlapped them.
    label->main_label = text(label->top_layout, label->font_regular, "00:00");
    label->seconds_label = text(label->top_layout, label->font_small_num, "00");
    lv_obj_add_flag(label->seconds_label, LV_OBJ_FLAG_HIDDEN);
    label->bottom_label = text(label->main_layout, label->font_regular, "LEFT");
    // Until a preset is set both colours are white, so the countdown shows no colour change.
    label->countdown_base_color = lv_color_white();
    label->countdown_blink_color = lv_color_white();
}

// By now LVGL has deleted the child labels, so nothing draws with the fonts when they are
// unloaded.
void timer_label_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    TimerLabel* label = of(obj);
    auto* registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    font_registry_unload_font(registry, label->font_regular);
    font_registry_unload_font(registry, label->font_condensed);
    font_registry_unload_font(registry, label->font_small_num);
    teko_record_close(RECORD_FONT_REGISTRY);
}

} // namespace

extern "C" {

const lv_obj_class_t timer_label_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = timer_label_constructor,
    .destructor_cb = timer_label_destructor,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-timer-label",
    .width_def = kWidth,
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(TimerLabel),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

TimerLabel* timer_label_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&timer_label_lvgl_class, &parent->obj));
}

void timer_label_free(TimerLabel* label) {
    teko_check(label);
    lv_obj_delete(&label->base.obj);
}

Widget* timer_label_get_base(TimerLabel* label) {
    teko_check(label);
    return &label->base;
}

// Below an hour the label shows minutes and seconds: 3599 gives "59:59". From 3600 on it shows
// hours and minutes with the seconds in small digits: 45296 gives "12:34" and "56". The condensed
// font takes over at 36000, where the hours get a second digit.
void timer_label_set_time(TimerLabel* label, uint32_t seconds) {
    teko_check(label);
    // Matches the %lu formats whatever type uint32_t is on the platform.
    const unsigned long s = seconds;
    if(s < 3600) {
        lv_label_set_text_fmt(label->main_label, "%02lu:%02lu", s / 60, s % 60);
        lv_obj_set_style_text_font(label->main_label, label->font_regular, LV_PART_MAIN);
        lv_obj_add_flag(label->seconds_label, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_label_set_text_fmt(label->main_label, "%lu:%02lu", s / 3600, s / 60 % 60);
        lv_label_set_text_fmt(label->seconds_label, "%02lu", s % 60);
        lv_obj_set_style_text_font(label->main_label, s >= 36000 ? label->font_condensed : label->font_regular,
                                   LV_PART_MAIN);
        lv_obj_remove_flag(label->seconds_label, LV_OBJ_FLAG_HIDDEN);
    }
    // Above 4 seconds a running colour change has to be stopped, for instance when time was added
    // during the countdown. At 4 the text fades from white to the base colour and stays there;
    // from 3 down to 0 each call starts one blink. Calls are expected once a second, since another
    // call restarts the effect.
    if(s > 4) {
        lv_anim_delete(label, color_step);
        set_text_color(label, lv_color_white());
    } else if(s == 4) {
        run_color(label, lv_color_white(), label->countdown_base_color, kWarnFadeMs, 0);
    } else {
        run_color(label, label->countdown_base_color, label->countdown_blink_color, kBlinkInMs, kBlinkOutMs);
    }
}

// Only stores the colours. A running change keeps the pair it started with, and the new ones count
// from the next colour change that timer_label_set_time() starts.
void timer_label_set_preset(TimerLabel* label, const TimerLabelPreset* preset) {
    teko_check(label);
    teko_check(preset);
    const Color& base = preset->countdown_colors.base;
    const Color& blink = preset->countdown_colors.blink;
    label->countdown_base_color = lv_color_make(base.r, base.g, base.b);
    label->countdown_blink_color = lv_color_make(blink.r, blink.g, blink.b);
}

// Independent of show and hide, which move the gradient without touching this flag.
void timer_label_enable_background(TimerLabel* label, bool enable) {
    teko_check(label);
    if(enable) {
        lv_obj_remove_flag(label->bg_gradient, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(label->bg_gradient, LV_OBJ_FLAG_HIDDEN);
    }
}

// The state flips at once, before the animation has run. With animated false, a hide that is still
// under way is cut off and the label stands at its final place.
void timer_label_show(TimerLabel* label, bool animated) {
    teko_check(label);
    if(!label->is_hidden) return;
    label->is_hidden = false;
    if(!animated) {
        place(label, 0, LV_OPA_COVER);
        return;
    }
    run_slide(label, 0);
    run_opacity(label, LV_OPA_COVER, kFadeInDelayMs);
}

void timer_label_hide(TimerLabel* label, bool animated) {
    teko_check(label);
    if(label->is_hidden) return;
    label->is_hidden = true;
    if(!animated) {
        place(label, kWidth, LV_OPA_TRANSP);
        return;
    }
    // The text starts to fade without delay and is gone after 333 ms, while the gradient still
    // covers part of the picture.
    run_slide(label, kWidth);
    run_opacity(label, LV_OPA_TRANSP, 0);
}

// Tells the state last asked for: true as soon as hiding begins, even if the text is still fading.
bool timer_label_is_hidden(TimerLabel* label) {
    teko_check(label);
    return label->is_hidden;
}

} // extern "C"
