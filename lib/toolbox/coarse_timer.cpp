/*
 * Keeps a start tick and a length in ticks; expiry compares the elapsed difference, so a timeout
 * of 0 is expired at once.
 */
#include <toolbox/coarse_timer.h>

#include <core/kernel.h>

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
