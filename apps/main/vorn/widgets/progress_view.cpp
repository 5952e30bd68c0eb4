/*
 * Draws a row of marks, work and rest by turns, coloured up to a given index and grey beyond it.
 * Setting the progress throws the old marks away and builds the row afresh, with widths chosen by
 * the number of cycles. Depending on wait_next, either the mark at the index is uncovered or the
 * one after it pulses. Further along the row, a delayed timer also scrolls ahead of the current
 * mark. The animations belong to the marks, their covers or the view, and end when those objects
 * are deleted.
 */
#include "progress_view.h"

#include <widget_class.h>

#include <core/check.h>

#include <algorithm>

namespace {

constexpr int32_t kMarkHeight = 3;
constexpr uint32_t kGrey = 0x656c6f;
constexpr uint32_t kCoverLight = 0x9faaaf;
constexpr uint32_t kGrowDelayMs = 1000;
constexpr uint32_t kGrowMs = 333;
constexpr uint32_t kPulseDelayMs = 1000;
constexpr int32_t kPulseInMs = 500;
constexpr int32_t kPulseOutMs = 1500;
constexpr uint32_t kScrollDelayMs = 600;
constexpr int32_t kScrollFromIndex = 5;
constexpr int32_t kScrollAhead = 7;

// The values index element_color and element_color_hl, so their order must match those tables.
enum MarkKind { MarkKindWork = 0, MarkKindRest = 1 };

// Pixels per mark. With the 1 px gaps, a row of up to seven cycles comes to 72 px (71 for two):
// three cycles give 3 * 18 + 2 * 7 + 4 = 72.
struct Widths {
    int32_t work;
    int32_t rest;
};
// By cycles count; seven and more share the last row.
constexpr Widths element_width[] = {{72, 0}, {31, 8}, {18, 7}, {12, 6}, {8, 6}, {7, 4}, {6, 3}};

struct Gradient {
    uint32_t top;
    uint32_t bottom;
};
constexpr Gradient element_color[] = {{0xff0002, 0x9b0000}, {0x00e96b, 0x00833d}};
constexpr Gradient element_color_hl[] = {{0xfe567a, 0xe80919}, {0x00fb91, 0x00fb91}};

} // namespace

struct ProgressView {
    Widget base;
};

namespace {

ProgressView* of(lv_obj_t* obj) {
    return reinterpret_cast<ProgressView*>(obj);
}

// Three cycles give indices 0 to 4: work, rest, work, rest, work.
MarkKind kind_of(uint32_t index) {
    return index % 2 ? MarkKindRest : MarkKindWork;
}

void paint(lv_obj_t* mark, lv_color_t top, lv_color_t bottom) {
    lv_obj_set_style_bg_color(mark, top, LV_PART_MAIN);
    lv_obj_set_style_bg_grad_color(mark, bottom, LV_PART_MAIN);
}

// The value is a percentage of the mark, so the same animation fits marks of different widths.
void cover_step(void* var, int32_t value) {
    lv_obj_set_width(static_cast<lv_obj_t*>(var), LV_PCT(value));
}

// One pass of the pulse over 2000 ms: eased towards the highlight, then more slowly back, each on its own curve.
void pulse_step(lv_anim_t* a, int32_t t) {
    auto* mark = static_cast<lv_obj_t*>(a->var);
    // The user data is the MarkKind number itself, not an address.
    const Gradient& hl = element_color_hl[reinterpret_cast<uintptr_t>(a->user_data)];
    int32_t mix;
    if(t < kPulseInMs) {
        // Time is scaled to the curve's range of 0 to 1024, so t = 250 goes in as 512.
        mix = lv_cubic_bezier(t * LV_BEZIER_VAL_MAX / kPulseInMs, 204, 0, 716, 1024);
    } else {
        mix =
            LV_BEZIER_VAL_MAX - lv_cubic_bezier((t - kPulseInMs) * LV_BEZIER_VAL_MAX / kPulseOutMs, 716, 0, 204, 1024);
    }
    // Level 255 is the full highlight and 0 plain grey; a mix of 512 gives 127. The clamp keeps an
    // out-of-range value from wrapping in uint8_t.
    const auto level = uint8_t(std::clamp<int32_t>(mix * 255 / LV_BEZIER_VAL_MAX, 0, 255));
    paint(mark, lv_color_mix(lv_color_hex(hl.top), lv_color_hex(kGrey), level),
          lv_color_mix(lv_color_hex(hl.bottom), lv_color_hex(kGrey), level));
}

// The end value serves as a flag: 1 asks for a smooth scroll, 0 for a jump.
void scroll_to_mark(lv_anim_t* a) {
    auto* mark = static_cast<lv_obj_t*>(a->user_data);
    lv_obj_scroll_to_view(mark, a->end_value ? LV_ANIM_ON : LV_ANIM_OFF);
}

// The timer has nothing to draw; its completion does the work.
void scroll_noop(void*, int32_t) {}

void progress_view_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_column(obj, 1, LV_PART_MAIN);
    // The view keeps its scrollable flag because long rows outgrow it: eight cycles need 8 * 6 + 7
    // * 3 + 14 = 83 px.
    lv_obj_set_scroll_dir(obj, LV_DIR_HOR);
    lv_obj_set_scrollbar_mode(obj, LV_SCROLLBAR_MODE_OFF);
}

} // namespace

extern "C" {

const lv_obj_class_t progress_view_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = progress_view_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-progress-view",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(ProgressView),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

ProgressView* progress_view_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&progress_view_lvgl_class, &parent->obj));
}

void progress_view_free(ProgressView* view) {
    teko_check(view);
    lv_obj_delete(&view->base.obj);
}

Widget* progress_view_get_base(ProgressView* view) {
    teko_check(view);
    return &view->base;
}

// index counts marks, not cycles. With -1 the row is grey throughout, and wait_next then pulses
// the first mark. At the last index there is no next mark, so nothing pulses.
void progress_view_set_progress(ProgressView* view, int32_t index, uint32_t cycles_count, bool wait_next) {
    teko_check(view);
    teko_check(cycles_count > 0);
    lv_obj_t* obj = &view->base.obj;
    // Must come before the clean: a pending scroll timer holds a pointer to one of the marks about
    // to be deleted.
    lv_anim_delete(view, nullptr);
    lv_obj_clean(obj);
    const Widths& widths = element_width[std::min<uint32_t>(cycles_count, 7) - 1];
    // A rest lies between two works, so none follows the last one.
    const uint32_t marks = 2 * cycles_count - 1;
    lv_obj_t* scroll_target = nullptr;
    for(uint32_t i = 0; i < marks; i++) {
        const MarkKind kind = kind_of(i);
        lv_obj_t* mark = &widget_alloc(&view->base)->obj;
        lv_obj_remove_flag(mark, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_set_size(mark, kind == MarkKindWork ? widths.work : widths.rest, kMarkHeight);
        lv_obj_set_style_radius(mark, 1, LV_PART_MAIN);
        lv_obj_set_style_clip_corner(mark, true, LV_PART_MAIN);
        lv_obj_set_style_bg_opa(mark, LV_OPA_COVER, LV_PART_MAIN);
        lv_obj_set_style_bg_grad_dir(mark, LV_GRAD_DIR_VER, LV_PART_MAIN);
        // Signed, so that an index of -1 compares below the first mark.
        const auto at = int32_t(i);
        if(at <= index) {
            lv_color_t top = lv_color_hex(element_color[kind].top);
            lv_color_t bottom = lv_color_hex(element_color[kind].bottom);
            if(wait_next) {
                // 127 out of 255 towards black, about half the brightness.
                top = lv_color_darken(top, 127);
                bottom = lv_color_darken(bottom, 127);
            }
            paint(mark, top, bottom);
            if(!wait_next && at == index) {
                // Grey over the new mark, drawing back to the right to show its colour.
                lv_obj_t* cover = &widget_alloc(reinterpret_cast<Widget*>(mark))->obj;
                lv_obj_remove_flag(cover, LV_OBJ_FLAG_SCROLLABLE);
                lv_obj_set_size(cover, LV_PCT(100), LV_PCT(100));
                // Anchored at the right, so a shrinking width moves the left edge and uncovers the
                // colour from left to right.
                lv_obj_align(cover, LV_ALIGN_TOP_RIGHT, 0, 0);
                lv_obj_set_style_bg_opa(cover, LV_OPA_COVER, LV_PART_MAIN);
                lv_obj_set_style_bg_color(cover, lv_color_hex(kCoverLight), LV_PART_MAIN);
                lv_obj_set_style_bg_grad_color(cover, lv_color_hex(kGrey), LV_PART_MAIN);
                lv_obj_set_style_bg_grad_dir(cover, LV_GRAD_DIR_HOR, LV_PART_MAIN);
                lv_anim_t a;
                lv_anim_init(&a);
                lv_anim_set_var(&a, cover);
                lv_anim_set_exec_cb(&a, cover_step);
                lv_anim_set_values(&a, 100, 0);
                lv_anim_set_duration(&a, kGrowMs);
                lv_anim_set_delay(&a, kGrowDelayMs);
                lv_anim_start(&a);
            }
        } else {
            paint(mark, lv_color_hex(kGrey), lv_color_hex(kGrey));
            if(wait_next && at == index + 1) {
                lv_anim_t a;
                lv_anim_init(&a);
                lv_anim_set_var(&a, mark);
                lv_anim_set_custom_exec_cb(&a, pulse_step);
                lv_anim_set_user_data(&a, reinterpret_cast<void*>(uintptr_t(kind)));
                // The default path is linear, so the value equals the milliseconds elapsed, as
                // pulse_step expects.
                lv_anim_set_values(&a, 0, kPulseInMs + kPulseOutMs);
                lv_anim_set_duration(&a, kPulseInMs + kPulseOutMs);
                lv_anim_set_delay(&a, kPulseDelayMs);
                lv_anim_set_early_apply(&a, false);
                lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
                lv_anim_start(&a);
            }
        }
        // Ten cycles make 19 marks: index 6 aims at mark 13, and index 14 at the last one, 18.
        if(index > kScrollFromIndex && at == std::min<int32_t>(index + kScrollAhead, int32_t(marks) - 1)) {
            scroll_target = mark;
        }
    }
    if(scroll_target) {
        // A timer of the view itself, so freeing the view ends it.
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, view);
        lv_anim_set_exec_cb(&a, scroll_noop);
        lv_anim_set_values(&a, 0, wait_next ? 0 : 1);
        lv_anim_set_duration(&a, 1);
        lv_anim_set_delay(&a, kScrollDelayMs);
        lv_anim_set_early_apply(&a, false);
        lv_anim_set_user_data(&a, scroll_target);
        lv_anim_set_completed_cb(&a, scroll_to_mark);
        lv_anim_start(&a);
    }
}

} // extern "C"
