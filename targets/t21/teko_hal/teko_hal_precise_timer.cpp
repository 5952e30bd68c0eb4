/*
 * Measures short timeouts in CPU cycles, with a timer value that callers copy and poll or hand to
 * the waiting loop.
 */
#include "teko_hal_precise_timer.h"

#include "teko_hal_cpu.h"

#include <core/check.h>

extern "C" PreciseTimer precise_timer_create(uint32_t timeout_us) {
    const uint32_t cycles_per_us = teko_hal_cpu_get_cycles_per_us();
    const uint64_t timeout_cycles = (uint64_t)timeout_us * cycles_per_us;
    teko_check(timeout_cycles <= UINT32_MAX);
    return PreciseTimer{teko_hal_cpu_get_cycle_count(), (uint32_t)timeout_cycles};
}

extern "C" bool precise_timer_is_expired(PreciseTimer timer) {
    // Unsigned subtraction survives a wrap of the counter: start 0xFFFFFFF0 and count 0x10 give
    // 0x20 elapsed cycles.
    return teko_hal_cpu_get_cycle_count() - timer.start >= timer.timeout;
}

extern "C" bool precise_timer_wait_for(PreciseTimer timer, TimerConditionCallback condition, void* context) {
    teko_check(condition);
    while(true) {
        if(condition(context)) return !precise_timer_is_expired(timer);
        if(precise_timer_is_expired(timer)) return false;
    }
}
