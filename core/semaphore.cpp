#include "core/semaphore.h"
#include "semaphore_i.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/kernel.h"

#include <FreeRTOS.h>
#include <semphr.h>

#include <cstdlib>

struct TekoSemaphore {
    StaticSemaphore_t container;
    TekoEventLoopLink event_loop_link;
    uint32_t max_count;
};

namespace {

// Interrupt handlers only; masked interrupts in a thread do not count here.
bool in_isr() {
    return xPortIsInsideInterrupt() != pdFALSE;
}

SemaphoreHandle_t handle(TekoSemaphore* semaphore) {
    return reinterpret_cast<SemaphoreHandle_t>(&semaphore->container);
}

TekoEventLoopLink* get_link(TekoEventLoopObject object) {
    teko_assert(object);
    return &static_cast<TekoSemaphore*>(object)->event_loop_link;
}

bool get_level(TekoEventLoopObject object, TekoEventLoopEvent event) {
    auto* semaphore = static_cast<TekoSemaphore*>(object);
    if(event == TekoEventLoopEventIn) return teko_semaphore_get_count(semaphore) > 0;
    if(event == TekoEventLoopEventOut) return teko_semaphore_get_count(semaphore) < semaphore->max_count;
    teko_crash();
}

} // namespace

extern "C" {

const TekoEventLoopContract teko_semaphore_event_loop_contract = {get_link, get_level};

TekoSemaphore* teko_semaphore_alloc(uint32_t max_count, uint32_t initial_count) {
    teko_check(!in_isr());
    teko_check(max_count > 0 && initial_count <= max_count);
    auto* semaphore = static_cast<TekoSemaphore*>(calloc(1, sizeof(TekoSemaphore)));
    teko_check(semaphore);
    semaphore->max_count = max_count;
    SemaphoreHandle_t created;
    if(max_count == 1) {
        created = xSemaphoreCreateBinaryStatic(&semaphore->container);
        if(created && initial_count == 1) teko_check(xSemaphoreGive(created) == pdPASS);
    } else {
        created = xSemaphoreCreateCountingStatic(max_count, initial_count, &semaphore->container);
    }
    teko_check(created == handle(semaphore));
    return semaphore;
}

void teko_semaphore_free(TekoSemaphore* semaphore) {
    teko_check(!in_isr());
    teko_check(semaphore);
    teko_check(semaphore->event_loop_link.item_in == nullptr && semaphore->event_loop_link.item_out == nullptr);
    vSemaphoreDelete(handle(semaphore));
    free(semaphore);
}

TekoStatus teko_semaphore_acquire(TekoSemaphore* semaphore, uint32_t timeout) {
    teko_check(semaphore);
    if(in_isr()) {
        if(timeout != 0) return TekoStatusErrorParameter;
        BaseType_t woken = pdFALSE;
        if(xSemaphoreTakeFromISR(handle(semaphore), &woken) != pdPASS) return TekoStatusErrorResource;
        portYIELD_FROM_ISR(woken);
    } else if(xSemaphoreTake(handle(semaphore), timeout) != pdPASS) {
        return timeout ? TekoStatusErrorTimeout : TekoStatusErrorResource;
    }
    teko_event_loop_link_notify(&semaphore->event_loop_link, TekoEventLoopEventOut);
    return TekoStatusOk;
}

TekoStatus teko_semaphore_release(TekoSemaphore* semaphore) {
    teko_check(semaphore);
    if(in_isr()) {
        BaseType_t woken = pdFALSE;
        if(xSemaphoreGiveFromISR(handle(semaphore), &woken) != pdPASS) return TekoStatusErrorResource;
        portYIELD_FROM_ISR(woken);
    } else {
        // A waiter woken by the give may free the semaphore at once (signal-and-free is the usual hand-over), so
        // the switch to it waits until the notification below no longer needs the object.
        __TekoCriticalInfo info = __teko_critical_enter();
        const BaseType_t given = xSemaphoreGive(handle(semaphore));
        if(given == pdPASS) teko_event_loop_link_notify(&semaphore->event_loop_link, TekoEventLoopEventIn);
        __teko_critical_exit(info);
        return given == pdPASS ? TekoStatusOk : TekoStatusErrorResource;
    }
    teko_event_loop_link_notify(&semaphore->event_loop_link, TekoEventLoopEventIn);
    return TekoStatusOk;
}

uint32_t teko_semaphore_get_count(TekoSemaphore* semaphore) {
    teko_check(semaphore);
    if(teko_kernel_is_irq_or_masked()) return uint32_t(uxQueueMessagesWaitingFromISR(handle(semaphore)));
    return uint32_t(uxSemaphoreGetCount(handle(semaphore)));
}

uint32_t teko_semaphore_get_space(TekoSemaphore* semaphore) {
    teko_check(semaphore);
    return semaphore->max_count - teko_semaphore_get_count(semaphore);
}

} // extern "C"
