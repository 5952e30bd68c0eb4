#include "core/event_flag.h"
#include "event_flag_i.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/kernel.h"

#include <FreeRTOS.h>
#include <event_groups.h>
#include <timers.h>

#include <cstdlib>

struct TekoEventFlag {
    StaticEventGroup_t container;
    TekoEventLoopLink event_loop_link;
};

namespace {

// Interrupt handlers only; masked interrupts in a thread do not count here.
bool in_isr() {
    return xPortIsInsideInterrupt() != pdFALSE;
}

EventGroupHandle_t handle(TekoEventFlag* flag) {
    return reinterpret_cast<EventGroupHandle_t>(&flag->container);
}

TekoEventLoopLink* get_link(TekoEventLoopObject object) {
    teko_assert(object);
    return &static_cast<TekoEventFlag*>(object)->event_loop_link;
}

bool get_level(TekoEventLoopObject object, TekoEventLoopEvent event) {
    const uint32_t bits = teko_event_flag_get(static_cast<TekoEventFlag*>(object)) & TEKO_EVENT_FLAG_BITS;
    if(event == TekoEventLoopEventIn) return bits != 0;
    if(event == TekoEventLoopEventOut) return bits != TEKO_EVENT_FLAG_BITS;
    teko_crash();
}

uint32_t set_in_thread(TekoEventFlag* flag, uint32_t flags) {
    __TekoCriticalInfo info = __teko_critical_enter();
    const uint32_t after = uint32_t(xEventGroupSetBits(handle(flag), flags));
    if(after & flags) teko_event_loop_link_notify(&flag->event_loop_link, TekoEventLoopEventIn);
    __teko_critical_exit(info);
    return after;
}

uint32_t clear_in_thread(TekoEventFlag* flag, uint32_t flags) {
    __TekoCriticalInfo info = __teko_critical_enter();
    const uint32_t before = uint32_t(xEventGroupClearBits(handle(flag), flags));
    if(before & flags) teko_event_loop_link_notify(&flag->event_loop_link, TekoEventLoopEventOut);
    __teko_critical_exit(info);
    return before;
}

// Changes made from interrupts run later on the timer-service thread. They go through the thread-side paths
// (not the kernel's own deferred set) so that a watching event loop is notified after the bits have changed,
// not before.
void deferred_set(void* flag, uint32_t flags) {
    set_in_thread(static_cast<TekoEventFlag*>(flag), flags);
}

void deferred_clear(void* flag, uint32_t flags) {
    clear_in_thread(static_cast<TekoEventFlag*>(flag), flags);
}

uint32_t defer(PendedFunction_t function, TekoEventFlag* flag, uint32_t flags) {
    BaseType_t woken = pdFALSE;
    if(xTimerPendFunctionCallFromISR(function, flag, flags, &woken) != pdPASS) return TekoFlagErrorResource;
    portYIELD_FROM_ISR(woken);
    return flags;
}

} // namespace

extern "C" {

const TekoEventLoopContract teko_event_flag_event_loop_contract = {get_link, get_level};

TekoEventFlag* teko_event_flag_alloc(void) {
    teko_check(!in_isr());
    auto* flag = static_cast<TekoEventFlag*>(calloc(1, sizeof(TekoEventFlag)));
    teko_check(flag);
    EventGroupHandle_t created = xEventGroupCreateStatic(&flag->container);
    teko_check(created == handle(flag));
    return flag;
}

void teko_event_flag_free(TekoEventFlag* flag) {
    teko_check(!in_isr());
    teko_check(flag);
    teko_check(flag->event_loop_link.item_in == nullptr && flag->event_loop_link.item_out == nullptr);
    vEventGroupDelete(handle(flag));
    free(flag);
}

uint32_t teko_event_flag_set(TekoEventFlag* flag, uint32_t flags) {
    teko_check(flag);
    teko_check((flags & ~TEKO_EVENT_FLAG_BITS) == 0);
    if(in_isr()) return defer(deferred_set, flag, flags);
    return set_in_thread(flag, flags);
}

uint32_t teko_event_flag_clear(TekoEventFlag* flag, uint32_t flags) {
    teko_check(flag);
    teko_check((flags & ~TEKO_EVENT_FLAG_BITS) == 0);
    if(in_isr()) {
        const uint32_t before = uint32_t(xEventGroupGetBitsFromISR(handle(flag)));
        if(defer(deferred_clear, flag, flags) == TekoFlagErrorResource) return TekoFlagErrorResource;
        return before;
    }
    return clear_in_thread(flag, flags);
}

uint32_t teko_event_flag_get(TekoEventFlag* flag) {
    teko_check(flag);
    if(teko_kernel_is_irq_or_masked()) return uint32_t(xEventGroupGetBitsFromISR(handle(flag)));
    return uint32_t(xEventGroupGetBits(handle(flag)));
}

uint32_t teko_event_flag_wait(TekoEventFlag* flag, uint32_t flags, uint32_t options, uint32_t timeout) {
    teko_check(!in_isr());
    teko_check(flag);
    teko_check((flags & ~TEKO_EVENT_FLAG_BITS) == 0);
    const bool wait_all = options & TekoFlagWaitAll;
    const bool clear = !(options & TekoFlagNoClear);
    const uint32_t bits = uint32_t(
        xEventGroupWaitBits(handle(flag), flags, clear ? pdTRUE : pdFALSE, wait_all ? pdTRUE : pdFALSE, timeout));
    const bool held = wait_all ? (bits & flags) == flags : (bits & flags) != 0;
    if(!held) return timeout ? TekoFlagErrorTimeout : TekoFlagErrorResource;
    teko_event_loop_link_notify(&flag->event_loop_link, TekoEventLoopEventOut);
    return bits;
}

} // extern "C"
