/*
 * Draws a bar whose marks light up one after another at a growing pace, then calls a callback.
 * Setting the count rebuilds the marks and starts one animation over their indices; its steps
 * light the marks that are due. A lit mark fades in under a short white flash, and the end of the
 * last fade makes the call. lit_count carries the position between steps and has to be zero before
 * the animation starts.
 */
#include "summary_view.h"

#include <widget_class.h>

#include <core/check.h>

#include <algorithm>

namespace {

constexpr uint32_t kMaxMarks = 10;
constexpr int32_t kBarWidth = 70;
constexpr int32_t kMarkHeight = 7;
constexpr uint32_t kStartDelayMs = 500;
constexpr uint32_t kFirstStepMs = 500;
constexpr uint32_t kStepMs = 340;
constexpr uint32_t kShortestStepMs = 85;
constexpr uint32_t kRiseMs = 340;
constexpr uint32_t kFlashMs = 170;

} // namespace

// Only the first elements_count entries of elements point to live marks; a rebuild with fewer
// marks leaves old pointers after them. base comes first for of().
struct SummaryView {
    Widget base;
    lv_obj_t* elements[kMaxMarks];
    uint32_t elements_count;
    SummaryViewCallback completed_callback;
    void* callback_context;
    uint32_t lit_count;
};

namespace {

SummaryView* of(lv_obj_t* obj) {
    return reinterpret_cast<SummaryView*>(obj);
}

void bg_opacity_step(void* var, int32_t value) {
    lv_obj_set_style_bg_opa(static_cast<lv_obj_t*>(var), lv_opa_t(value), LV_PART_MAIN);
}

void rise_done(lv_anim_t* a) {
    auto* mark = static_cast<lv_obj_t*>(a->var);
    // Marks are direct children of the view, which is what makes this cast valid.
    SummaryView* view = of(lv_obj_get_parent(mark));
    // Earlier marks end here too, so the last one is told apart by its pointer. The callback is
    // read now, so it may be set after the sequence has started.
    if(mark == view->elements[view->elements_count - 1] && view->completed_callback) {
        view->completed_callback(view->callback_context);
    }
}

void light(SummaryView* view, uint32_t idx) {
    lv_obj_t* mark = view->elements[idx];
    lv_anim_t rise;
    lv_anim_init(&rise);
    lv_anim_set_var(&rise, mark);
    lv_anim_set_exec_cb(&rise, bg_opacity_step);
    lv_anim_set_values(&rise, LV_OPA_TRANSP, LV_OPA_COVER);
    lv_anim_set_duration(&rise, kRiseMs);
    lv_anim_set_completed_cb(&rise, rise_done);
    lv_anim_start(&rise);
    lv_anim_t flash;
    lv_anim_init(&flash);
    // Child 0 is the white layer that summary_view_set_cycles_count puts into the mark.
    lv_anim_set_var(&flash, lv_obj_get_child(mark, 0));
    lv_anim_set_exec_cb(&flash, bg_opacity_step);
    lv_anim_set_values(&flash, LV_OPA_TRANSP, LV_OPA_COVER);
    lv_anim_set_duration(&flash, kFlashMs);
    // 170 ms up and 170 ms down, so the flash lasts as long as the rise.
    lv_anim_set_playback_duration(&flash, kFlashMs);
    lv_anim_start(&flash);
}

void sequence_step(void* var, int32_t value) {
    SummaryView* view = of(static_cast<lv_obj_t*>(var));
    // Each mark lights once, even when a step jumps over a value.
    while(value >= 0 && view->lit_count <= uint32_t(value) && view->lit_count < view->elements_count) {
        light(view, view->lit_count++);
    }
}

void summary_view_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_all(obj, 1, LV_PART_MAIN);
    lv_obj_set_style_radius(obj, 2, LV_PART_MAIN);
    lv_obj_set_style_clip_corner(obj, true, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_bg_color(obj, lv_color_hex(0x4f4b4b), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_color(obj, lv_color_hex(0x2c2c2c), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(obj, LV_GRAD_DIR_VER, LV_PART_MAIN);
}

} // namespace

extern "C" {

const lv_obj_class_t summary_view_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = summary_view_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-summary-view",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SummaryView),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

SummaryView* summary_view_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&summary_view_lvgl_class, &parent->obj));
}

void summary_view_free(SummaryView* view) {
    teko_check(view);
    lv_obj_delete(&view->base.obj);
}

Widget* summary_view_get_base(SummaryView* view) {
    teko_check(view);
    return &view->base;
}

void summary_view_set_cycles_count(SummaryView* view, uint32_t count) {
    teko_check(view);
    teko_check(count > 0);
    // The old sequence has to end before its marks are deleted, or its next step would light them.
    // The clean then ends the marks' own animations, so a replaced sequence doesn't report
    // completion.
    lv_anim_delete(view, nullptr);
    lv_obj_clean(&view->base.obj);
    // Twelve cycles still give ten marks, the size of elements.
    view->elements_count = std::min(count, kMaxMarks);
    // Rounded down: four marks are 17 px wide and take 68 of the 70 px.
    const int32_t width = kBarWidth / int32_t(view->elements_count);
    uint32_t duration = kFirstStepMs;
    for(uint32_t i = 0; i < view->elements_count; i++) {
        lv_obj_t* mark = &widget_alloc(&view->base)->obj;
        lv_obj_remove_flag(mark, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_set_size(mark, width, kMarkHeight);
        lv_obj_set_style_bg_color(mark, lv_color_hex(0xf4001d), LV_PART_MAIN);
        lv_obj_set_style_bg_grad_color(mark, lv_color_hex(0x580000), LV_PART_MAIN);
        lv_obj_set_style_bg_grad_dir(mark, LV_GRAD_DIR_VER, LV_PART_MAIN);
        lv_obj_set_style_bg_opa(mark, LV_OPA_TRANSP, LV_PART_MAIN);
        lv_obj_t* flash = &widget_alloc(reinterpret_cast<Widget*>(mark))->obj;
        lv_obj_set_size(flash, LV_PCT(100), LV_PCT(100));
        lv_obj_set_style_bg_color(flash, lv_color_white(), LV_PART_MAIN);
        lv_obj_set_style_bg_opa(flash, LV_OPA_TRANSP, LV_PART_MAIN);
        view->elements[i] = mark;
        // The added time shrinks from 340 to 170 to 113 ms and then stays at 85. Four marks give
        // 500 + 340 + 170 + 113 = 1123 ms, ten give 1633 ms.
        if(i > 0) duration += std::max(kStepMs / i, kShortestStepMs);
    }
    view->lit_count = 0;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, view);
    lv_anim_set_exec_cb(&a, sequence_step);
    // A single mark gives a range of 0 to 0, and the step at 0 still lights it.
    lv_anim_set_values(&a, 0, int32_t(view->elements_count) - 1);
    lv_anim_set_duration(&a, duration);
    lv_anim_set_delay(&a, kStartDelayMs);
    // Applying the start value early would light the first mark at once instead of after the
    // delay.
    lv_anim_set_early_apply(&a, false);
    // Easing in makes the index climb slowly at first, so later marks follow each other faster.
    lv_anim_set_path_cb(&a, lv_anim_path_ease_in);
    lv_anim_start(&a);
}

// A null callback turns the report off.
void summary_view_set_completed_callback(SummaryView* view, SummaryViewCallback callback, void* context) {
    teko_check(view);
    view->completed_callback = callback;
    view->callback_context = context;
}

} // extern "C"
