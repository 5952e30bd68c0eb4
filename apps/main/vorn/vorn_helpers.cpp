/*
 * Runs a callback once later through an event loop timer, and eases a widget's x or y through LVGL
 * animations. A RunLater ties the timer to its callback; firing frees nothing, so each one has to
 * be handed to run_later_cancel exactly once. Both position helpers go through animate and differ
 * in setter, delay and curve.
 */
#include "vorn_helpers.h"

#include <core/check.h>
#include <core/kernel.h>

struct RunLater {
    TekoEventLoopTimer* timer;
    RunLaterCallback callback;
    void* callback_context;
};

namespace {

void run_later_fire(void* context) {
    auto* later = static_cast<RunLater*>(context);
    later->callback(later->callback_context);
}

void set_x(void* var, int32_t value) {
    widget_set_pos_x(static_cast<Widget*>(var), value);
}

void set_y(void* var, int32_t value) {
    widget_set_pos_y(static_cast<Widget*>(var), value);
}

void animate(Widget* widget, lv_anim_exec_xcb_t exec, int32_t from, int32_t to, uint32_t duration_ms, uint32_t delay_ms,
             const int16_t (&bezier)[4]) {
    teko_check(widget);
    lv_anim_t anim;
    lv_anim_init(&anim);
    lv_anim_set_var(&anim, widget);
    lv_anim_set_exec_cb(&anim, exec);
    lv_anim_set_values(&anim, from, to);
    lv_anim_set_duration(&anim, duration_ms);
    lv_anim_set_delay(&anim, delay_ms);
    lv_anim_set_path_cb(&anim, lv_anim_path_custom_bezier3);
    lv_anim_set_bezier3_param(&anim, bezier[0], bezier[1], bezier[2], bezier[3]);
    lv_anim_start(&anim);
}

} // namespace

extern "C" {

RunLater* run_later(TekoEventLoop* loop, RunLaterCallback callback, void* context, uint32_t interval_ms) {
    teko_check(loop);
    teko_check(callback);
    // Made before its timer, because the timer takes the record as its context.
    auto* later = new RunLater{nullptr, callback, context};
    later->timer = teko_event_loop_timer_alloc(loop, run_later_fire, TekoEventLoopTimerTypeOnce, later);
    teko_event_loop_timer_start(later->timer, teko_ms_to_ticks(interval_ms));
    return later;
}

void run_later_cancel(RunLater* later) {
    teko_check(later);
    // The timer goes first: its context is the record deleted next.
    teko_event_loop_timer_free(later->timer);
    delete later;
}

void animate_pos_x(Widget* widget, int32_t from, int32_t to, uint32_t duration_ms) {
    // Control points x1, y1, x2, y2 on LVGL's scale of 1024, here about (0.1, 0.3) and (0.3, 1.0).
    // In animate_pos_y the last value, 2560, is 2.5 times the scale.
    static constexpr int16_t kPath[4] = {102, 307, 307, 1024};
    animate(widget, set_x, from, to, duration_ms, 0, kPath);
}

void animate_pos_y(Widget* widget, int32_t from, int32_t to, uint32_t duration_ms) {
    // The second control point above the scale's top overshoots the target before it settles.
    static constexpr int16_t kPath[4] = {512, 0, 512, 2560};
    animate(widget, set_y, from, to, duration_ms, 10, kPath);
}

} // extern "C"
