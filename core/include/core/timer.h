#pragma once

// One-shot or periodic software timers whose callbacks run on the kernel's timer-service thread "TimersSrv"
// (priority 2, shared by every timer and by deferred kernel calls): callbacks must be short and never block.
// None of these calls is allowed from an interrupt or with interrupts masked.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoTimerTypeOnce = 0,
    TekoTimerTypePeriodic = 1,
} TekoTimerType;

typedef struct TekoTimer TekoTimer;

typedef void (*TekoTimerCallback)(void* context);

/** A dormant timer. */
TekoTimer* teko_timer_alloc(TekoTimerCallback callback, TekoTimerType type, void* context);
/** Waits until the timer service has dropped the timer: its callback never runs after this returns. Not from a
 * timer callback. */
void teko_timer_free(TekoTimer* timer);
/** (Re)starts the timer with a period of `ticks` from now; TekoStatusErrorResource when the command was not
 * queued. */
TekoStatus teko_timer_start(TekoTimer* timer, uint32_t ticks);
TekoStatus teko_timer_stop(TekoTimer* timer);
/** Returns once every timer command queued so far has been processed. */
void teko_timer_flush(void);

#ifdef __cplusplus
}
#endif
