#include "core/mutex.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/event_loop_link.h"
#include "core/kernel.h"

#include <FreeRTOS.h>
#include <semphr.h>
#include <task.h>

#include <cstdlib>

struct TekoMutex {
    StaticSemaphore_t container;
    TekoEventLoopLink event_loop_link;
    TekoMutexType type;
};

namespace {

// Interrupt handlers only; masked interrupts in a thread do not count here.
bool in_isr() {
    return xPortIsInsideInterrupt() != pdFALSE;
}

SemaphoreHandle_t handle(TekoMutex* mutex) {
    return reinterpret_cast<SemaphoreHandle_t>(&mutex->container);
}

} // namespace

extern "C" {

TekoMutex* teko_mutex_alloc(TekoMutexType type) {
    teko_check(!in_isr());
    teko_check(type == TekoMutexTypeNormal || type == TekoMutexTypeRecursive);
    auto* mutex = static_cast<TekoMutex*>(calloc(1, sizeof(TekoMutex)));
    teko_check(mutex);
    mutex->type = type;
    SemaphoreHandle_t created = type == TekoMutexTypeNormal ? xSemaphoreCreateMutexStatic(&mutex->container)
                                                            : xSemaphoreCreateRecursiveMutexStatic(&mutex->container);
    teko_check(created == handle(mutex));
    return mutex;
}

void teko_mutex_free(TekoMutex* mutex) {
    teko_check(!in_isr());
    teko_check(mutex);
    teko_check(mutex->event_loop_link.item_in == nullptr && mutex->event_loop_link.item_out == nullptr);
    vSemaphoreDelete(handle(mutex));
    free(mutex);
}

TekoStatus teko_mutex_acquire(TekoMutex* mutex, uint32_t timeout) {
    teko_check(mutex);
    if(in_isr()) return TekoStatusErrorISR;
    const BaseType_t taken = mutex->type == TekoMutexTypeRecursive ? xSemaphoreTakeRecursive(handle(mutex), timeout)
                                                                   : xSemaphoreTake(handle(mutex), timeout);
    if(taken != pdPASS) return timeout ? TekoStatusErrorTimeout : TekoStatusErrorResource;
    teko_event_loop_link_notify(&mutex->event_loop_link, TekoEventLoopEventOut);
    return TekoStatusOk;
}

TekoStatus teko_mutex_release(TekoMutex* mutex) {
    teko_check(mutex);
    if(in_isr()) return TekoStatusErrorISR;
    // The kernel does not refuse a give by another task on its own.
    if(xSemaphoreGetMutexHolder(handle(mutex)) != xTaskGetCurrentTaskHandle()) return TekoStatusErrorResource;
    // The thread the give wakes may free the mutex at once: it runs only after the notification.
    __TekoCriticalInfo info = __teko_critical_enter();
    const BaseType_t given =
        mutex->type == TekoMutexTypeRecursive ? xSemaphoreGiveRecursive(handle(mutex)) : xSemaphoreGive(handle(mutex));
    if(given == pdPASS) teko_event_loop_link_notify(&mutex->event_loop_link, TekoEventLoopEventIn);
    __teko_critical_exit(info);
    return given == pdPASS ? TekoStatusOk : TekoStatusErrorResource;
}

TekoThreadId teko_mutex_get_owner(TekoMutex* mutex) {
    teko_check(mutex);
    if(teko_kernel_is_irq_or_masked()) return xSemaphoreGetMutexHolderFromISR(handle(mutex));
    return xSemaphoreGetMutexHolder(handle(mutex));
}

} // extern "C"
