/*
 * Shows a count as done/total and rolls the done number in from the one before it. Two labels sit
 * one above the other in a column clipped to the height of a single number, and one animation
 * shifts both. Setting values writes the texts, measures the height, brings the old number into
 * view and starts the roll after a delay.
 */
#include "progress_counter.h"

#include "widget_text.h"

#include <widget_class.h>

#include <core/check.h>

namespace {

constexpr uint32_t kRollDelayMs = 500;
constexpr uint32_t kRollMs = 250;

} // namespace

// LVGL allocates the whole struct as the object, so base has to be the first member for of() to
// hold.
struct ProgressCounter {
    Widget base;
    lv_obj_t* roller;
    lv_obj_t* done_label;
    lv_obj_t* prev_label;
    lv_obj_t* total_label;
};

namespace {

ProgressCounter* of(lv_obj_t* obj) {
    return reinterpret_cast<ProgressCounter*>(obj);
}

lv_obj_t* white_label(lv_obj_t* parent) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, "");
    lv_obj_set_style_text_color(label, lv_color_white(), LV_PART_MAIN);
    return label;
}

// Both numbers move together: at -height the one before shows, at 0 the new one.
void roll_step(void* var, int32_t value) {
    ProgressCounter* counter = of(static_cast<lv_obj_t*>(var));
    lv_obj_set_style_translate_y(counter->done_label, value, LV_PART_MAIN);
    lv_obj_set_style_translate_y(counter->prev_label, value, LV_PART_MAIN);
}

void progress_counter_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    ProgressCounter* counter = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    vorn_widget_use_theme_font(obj);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
    counter->roller = &widget_alloc(&counter->base)->obj;
    lv_obj_remove_flag(counter->roller, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(counter->roller, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(counter->roller, LV_FLEX_FLOW_COLUMN);
    // The cross axis aligns to the end, which keeps digits flush right beside the slash when
    // lengths differ, as with 10 above 9.
    lv_obj_set_flex_align(counter->roller, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_END);
    counter->done_label = white_label(counter->roller);
    counter->prev_label = white_label(counter->roller);
    counter->total_label = white_label(obj);
}

} // namespace

extern "C" {

const lv_obj_class_t progress_counter_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = progress_counter_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-progress-counter",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(ProgressCounter),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

ProgressCounter* progress_counter_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&progress_counter_lvgl_class, &parent->obj));
}

void progress_counter_free(ProgressCounter* counter) {
    teko_check(counter);
    lv_obj_delete(&counter->base.obj);
}

Widget* progress_counter_get_base(ProgressCounter* counter) {
    teko_check(counter);
    return &counter->base;
}

// For done = 3 and total = 8 the column holds 3 above 2, next to /8; after 500 ms it rolls from 2
// to 3 in 250 ms. A call during a roll replaces it, since LVGL keeps one animation per object and
// callback.
void progress_counter_set_values(ProgressCounter* counter, uint32_t done, uint32_t total) {
    teko_check(counter);
    // Zero would make done - 1 wrap around to 4294967295.
    teko_check(done > 0);
    lv_label_set_text_fmt(counter->done_label, "%lu", static_cast<unsigned long>(done));
    lv_label_set_text_fmt(counter->prev_label, "%lu", static_cast<unsigned long>(done - 1));
    lv_label_set_text_fmt(counter->total_label, "/%lu", static_cast<unsigned long>(total));
    // One number high, so the column clips to the one shown.
    lv_obj_update_layout(counter->total_label);
    // LVGL works out sizes lazily; without the layout pass above, this could read the height from
    // before the new text.
    const int32_t height = lv_obj_get_height(counter->total_label);
    lv_obj_set_height(counter->roller, height);
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, counter);
    lv_anim_set_exec_cb(&a, roll_step);
    // A shift of -height lifts both labels by one row and brings the lower one into view; going to
    // 0 lets the new number come down from above.
    lv_anim_set_values(&a, -height, 0);
    lv_anim_set_duration(&a, kRollMs);
    lv_anim_set_delay(&a, kRollDelayMs);
    lv_anim_set_path_cb(&a, lv_anim_path_ease_out);
    // Keeps the old number in view during the delay.
    roll_step(counter, -height);
    lv_anim_start(&a);
}

} // extern "C"
