#include "core/timer.h"

#include "core/check.h"
#include "core/kernel.h"

#include <FreeRTOS.h>
#include <event_groups.h>
#include <task.h>
#include <timers.h>

#include <cstdlib>

struct TekoTimer {
    StaticTimer_t container;
    TekoTimerCallback cb_func;
    void* cb_context;
};

namespace {

TimerHandle_t handle(TekoTimer* timer) {
    return reinterpret_cast<TimerHandle_t>(&timer->container);
}

void check_context() {
    teko_check(!teko_kernel_is_irq_or_masked());
}

void expired(TimerHandle_t kernel_timer) {
    auto* timer = static_cast<TekoTimer*>(pvTimerGetTimerID(kernel_timer));
    teko_check(timer);
    timer->cb_func(timer->cb_context);
}

void flush_mark(void* group, uint32_t) {
    vTaskSuspendAll();
    xEventGroupSetBits(static_cast<EventGroupHandle_t>(group), 1);
    xTaskResumeAll();
}

} // namespace

extern "C" {

TekoTimer* teko_timer_alloc(TekoTimerCallback callback, TekoTimerType type, void* context) {
    check_context();
    teko_check(callback);
    teko_check(type == TekoTimerTypeOnce || type == TekoTimerTypePeriodic);
    auto* timer = static_cast<TekoTimer*>(calloc(1, sizeof(TekoTimer)));
    teko_check(timer);
    timer->cb_func = callback;
    timer->cb_context = context;
    const UBaseType_t reload = type == TekoTimerTypePeriodic ? pdTRUE : pdFALSE;
    TimerHandle_t created = xTimerCreateStatic(nullptr, portMAX_DELAY, reload, timer, expired, &timer->container);
    teko_check(created == handle(timer));
    return timer;
}

void teko_timer_free(TekoTimer* timer) {
    check_context();
    teko_check(timer);
    teko_check(xTimerDelete(handle(timer), portMAX_DELAY) == pdPASS);
    // The record is the kernel's until the service has processed the delete and any callback in progress.
    teko_timer_flush();
    free(timer);
}

TekoStatus teko_timer_start(TekoTimer* timer, uint32_t ticks) {
    check_context();
    teko_check(timer);
    teko_check(ticks != TekoWaitForever);
    teko_check(ticks != 0); // the kernel has no zero period
    // Changing the period (re)starts the timer from now, dormant or running.
    if(xTimerChangePeriod(handle(timer), ticks, portMAX_DELAY) != pdPASS) return TekoStatusErrorResource;
    return TekoStatusOk;
}

TekoStatus teko_timer_stop(TekoTimer* timer) {
    check_context();
    teko_check(timer);
    teko_check(xTimerStop(handle(timer), portMAX_DELAY) == pdPASS);
    return TekoStatusOk;
}

void teko_timer_flush(void) {
    check_context();
    // The service handles its queue in order: this call runs after every command queued before it.
    StaticEventGroup_t record;
    EventGroupHandle_t group = xEventGroupCreateStatic(&record);
    teko_check(group);
    teko_check(xTimerPendFunctionCall(flush_mark, group, 0, portMAX_DELAY) == pdPASS);
    const EventBits_t bits = xEventGroupWaitBits(group, 1, pdTRUE, pdFALSE, portMAX_DELAY);
    teko_check(bits == 1);
    vEventGroupDelete(group);
}

} // extern "C"
