#pragma once

// Deadlines in CPU cycles, for bounded driver waits of microseconds to a few milliseconds.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t start;
    uint32_t timeout;
} PreciseTimer;

typedef bool (*TimerConditionCallback)(void* context);

/** A timeout whose cycle count does not fit in 32 bits is fatal. */
PreciseTimer precise_timer_create(uint32_t timeout_us);
bool precise_timer_is_expired(PreciseTimer timer);

/**
 * Polls `condition` without sleeping until it holds or the timer expires; true only when it held before the
 * deadline.
 */
bool precise_timer_wait_for(PreciseTimer timer, TimerConditionCallback condition, void* context);

#ifdef __cplusplus
}
#endif
