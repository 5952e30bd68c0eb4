#include "vorn_timer_i.h"

#include <core/record.h>

int32_t vorn_timer_srv(void* p) {
    (void)p;
    // The cloud link, the status lights and the timer app are wired here as their services come.
    const VornTimerPorts ports = {};
    auto* matter = static_cast<Matter*>(teko_record_open(RECORD_MATTER));
    VornTimer* timer = vorn_timer_alloc(&ports, matter);
    teko_record_create(RECORD_VORN_TIMER, timer);
    teko_event_loop_run(timer->event_loop);
    return 0;
}
