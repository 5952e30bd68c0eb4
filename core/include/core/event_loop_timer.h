#pragma once

// Timers of one event loop. Start, stop and free are requests that the loop applies at its next turn, so a timer
// can be restarted or freed from any callback of its loop, its own included. Only the loop's owner thread
// touches them.

#include "base.h"
#include "event_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoEventLoopTimerTypeOnce = 0,
    TekoEventLoopTimerTypePeriodic = 1,
} TekoEventLoopTimerType;

typedef struct TekoEventLoopTimer TekoEventLoopTimer;

typedef void (*TekoEventLoopTimerCallback)(void* context);

TekoEventLoopTimer* teko_event_loop_timer_alloc(TekoEventLoop* loop, TekoEventLoopTimerCallback callback,
                                                TekoEventLoopTimerType type, void* context);
/** The memory goes when the loop processes the request; the handle is dead at once. */
void teko_event_loop_timer_free(TekoEventLoopTimer* timer);
/** Starting a running timer restarts it with the new interval; a periodic timer needs a non-zero interval. */
void teko_event_loop_timer_start(TekoEventLoopTimer* timer, uint32_t interval);
/** Start with the interval in force. */
void teko_event_loop_timer_restart(TekoEventLoopTimer* timer);
void teko_event_loop_timer_stop(TekoEventLoopTimer* timer);
/** Ticks until expiry; 0 once expired or when never started. */
uint32_t teko_event_loop_timer_get_remaining_time(const TekoEventLoopTimer* timer);
uint32_t teko_event_loop_timer_get_interval(const TekoEventLoopTimer* timer);
/** The state the loop last applied: a request not yet processed does not show. */
bool teko_event_loop_timer_is_running(const TekoEventLoopTimer* timer);

#ifdef __cplusplus
}
#endif
