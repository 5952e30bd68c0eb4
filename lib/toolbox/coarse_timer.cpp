#include <toolbox/timers.h>

#include <core/check.h>
#include <core/kernel.h>

#include <teko_hal_cpu.h>

extern "C" CoarseTimer coarse_timer_create(uint32_t timeout_ms) {
    return CoarseTimer{teko_get_tick(), teko_ms_to_ticks(timeout_ms)};
}

extern "C" bool coarse_timer_is_expired(CoarseTimer timer) {
    return teko_get_tick() - timer.start >= timer.timeout;
}

extern "C" uint32_t coarse_timer_get_elapsed(CoarseTimer timer) {
    // One tick is one millisecond.
    return teko_get_tick() - timer.start;
}

extern "C" PreciseTimer precise_timer_create(uint32_t timeout_us) {
    const uint32_t cycles_per_us = teko_hal_cpu_get_cycles_per_us();
    const uint64_t timeout_cycles = (uint64_t)timeout_us * cycles_per_us;
    teko_check(timeout_cycles <= UINT32_MAX);
    return PreciseTimer{teko_hal_cpu_get_cycle_count(), (uint32_t)timeout_cycles};
}

extern "C" bool precise_timer_is_expired(PreciseTimer timer) {
    return teko_hal_cpu_get_cycle_count() - timer.start >= timer.timeout;
}

extern "C" bool precise_timer_wait_for(PreciseTimer timer, TimerConditionCallback condition, void* context) {
    teko_check(condition);
    while(true) {
        if(condition(context)) return !precise_timer_is_expired(timer);
        if(precise_timer_is_expired(timer)) return false;
    }
}
