#pragma once

// Small tools of the timer app's scenes: a callback run once later on the app's loop, and widget moves that ease
// into place.

#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*RunLaterCallback)(void* context);

typedef struct RunLater RunLater;

/** Calls `callback` once after `interval_ms` on the loop's thread (the loop's owner makes this call). The record
 * stays until run_later_cancel, fired or not. */
RunLater* run_later(TekoEventLoop* loop, RunLaterCallback callback, void* context, uint32_t interval_ms);
/** Stops the call if it has not happened and frees the record. */
void run_later_cancel(RunLater* run_later);

/** Moves the widget's x from `from` to `to` over `duration_ms`, quick at first (GUI lock held). */
void animate_pos_x(Widget* widget, int32_t from, int32_t to, uint32_t duration_ms);
/** Moves the widget's y from `from` to `to` over `duration_ms` after 10 ms, overshooting before it settles. */
void animate_pos_y(Widget* widget, int32_t from, int32_t to, uint32_t duration_ms);

#ifdef __cplusplus
}
#endif
