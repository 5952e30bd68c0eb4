#include "core/message_queue.h"
#include "message_queue_i.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/kernel.h"

#include <FreeRTOS.h>
#include <queue.h>

#include <cstdlib>

struct TekoMessageQueue {
    StaticQueue_t container;
    TekoEventLoopLink event_loop_link;
    uint32_t msg_count;
    uint8_t buffer[];
};

namespace {

QueueHandle_t handle(TekoMessageQueue* queue) {
    return reinterpret_cast<QueueHandle_t>(&queue->container);
}

TekoStatus failure(uint32_t timeout) {
    return timeout ? TekoStatusErrorTimeout : TekoStatusErrorResource;
}

TekoEventLoopLink* get_link(TekoEventLoopObject object) {
    teko_assert(object);
    return &static_cast<TekoMessageQueue*>(object)->event_loop_link;
}

bool get_level(TekoEventLoopObject object, TekoEventLoopEvent event) {
    auto* queue = static_cast<TekoMessageQueue*>(object);
    if(event == TekoEventLoopEventIn) return teko_message_queue_get_count(queue) > 0;
    if(event == TekoEventLoopEventOut) return teko_message_queue_get_space(queue) > 0;
    teko_crash();
}

// Put and get differ only in the kernel calls and in the direction they report to a watching event loop.
template <typename Message, typename FromIsr, typename FromThread>
TekoStatus transfer(TekoMessageQueue* queue, Message* message, uint32_t timeout, FromIsr from_isr,
                    FromThread from_thread, TekoEventLoopEvent event) {
    teko_check(queue);
    TekoStatus status = TekoStatusOk;
    if(teko_kernel_is_irq_or_masked()) {
        if(message == nullptr || timeout != 0) {
            status = TekoStatusErrorParameter;
        } else {
            BaseType_t woken = pdFALSE;
            if(from_isr(handle(queue), message, &woken) != pdPASS) {
                status = TekoStatusErrorResource;
            } else {
                portYIELD_FROM_ISR(woken);
            }
        }
    } else if(message == nullptr) {
        status = TekoStatusErrorParameter;
    } else if(from_thread(handle(queue), message, timeout) != pdPASS) {
        status = failure(timeout);
    }
    if(status == TekoStatusOk) teko_event_loop_link_notify(&queue->event_loop_link, event);
    return status;
}

} // namespace

extern "C" {

const TekoEventLoopContract teko_message_queue_event_loop_contract = {get_link, get_level};

TekoMessageQueue* teko_message_queue_alloc(uint32_t msg_count, uint32_t msg_size) {
    teko_check(!teko_kernel_is_irq_or_masked());
    teko_check(msg_count > 0 && msg_size > 0);
    const uint64_t storage = uint64_t(msg_count) * msg_size;
    teko_check(storage <= UINT32_MAX - sizeof(TekoMessageQueue));

    auto* queue = static_cast<TekoMessageQueue*>(calloc(1, sizeof(TekoMessageQueue) + size_t(storage)));
    teko_check(queue);
    queue->msg_count = msg_count;
    QueueHandle_t created = xQueueCreateStatic(msg_count, msg_size, queue->buffer, &queue->container);
    teko_check(created == handle(queue));
    return queue;
}

void teko_message_queue_free(TekoMessageQueue* queue) {
    teko_check(!teko_kernel_is_irq_or_masked());
    teko_check(queue);
    teko_check(queue->event_loop_link.item_in == nullptr && queue->event_loop_link.item_out == nullptr);
    vQueueDelete(handle(queue));
    free(queue);
}

TekoStatus teko_message_queue_put(TekoMessageQueue* queue, const void* message, uint32_t timeout) {
    return transfer(
        queue, message, timeout,
        [](QueueHandle_t q, const void* m, BaseType_t* woken) { return xQueueSendToBackFromISR(q, m, woken); },
        [](QueueHandle_t q, const void* m, uint32_t t) { return xQueueSendToBack(q, m, t); }, TekoEventLoopEventIn);
}

TekoStatus teko_message_queue_get(TekoMessageQueue* queue, void* message, uint32_t timeout) {
    return transfer(
        queue, message, timeout,
        [](QueueHandle_t q, void* m, BaseType_t* woken) { return xQueueReceiveFromISR(q, m, woken); },
        [](QueueHandle_t q, void* m, uint32_t t) { return xQueueReceive(q, m, t); }, TekoEventLoopEventOut);
}

TekoStatus teko_message_queue_peek(TekoMessageQueue* queue, void* message, uint32_t timeout) {
    teko_check(queue);
    if(teko_kernel_is_irq_or_masked()) {
        if(message == nullptr || timeout != 0) return TekoStatusErrorParameter;
        return xQueuePeekFromISR(handle(queue), message) == pdPASS ? TekoStatusOk : TekoStatusErrorResource;
    }
    if(message == nullptr) return TekoStatusErrorParameter;
    return xQueuePeek(handle(queue), message, timeout) == pdPASS ? TekoStatusOk : failure(timeout);
}

uint32_t teko_message_queue_get_count(TekoMessageQueue* queue) {
    teko_check(queue);
    if(teko_kernel_is_irq_or_masked()) return uint32_t(uxQueueMessagesWaitingFromISR(handle(queue)));
    return uint32_t(uxQueueMessagesWaiting(handle(queue)));
}

uint32_t teko_message_queue_get_space(TekoMessageQueue* queue) {
    teko_check(queue);
    if(teko_kernel_is_irq_or_masked()) {
        __TekoCriticalInfo info = __teko_critical_enter();
        const uint32_t space = queue->msg_count - uint32_t(uxQueueMessagesWaitingFromISR(handle(queue)));
        __teko_critical_exit(info);
        return space;
    }
    return uint32_t(uxQueueSpacesAvailable(handle(queue)));
}

TekoStatus teko_message_queue_reset(TekoMessageQueue* queue) {
    teko_check(queue);
    if(teko_kernel_is_irq_or_masked()) return TekoStatusErrorISR;
    xQueueReset(handle(queue));
    teko_event_loop_link_notify(&queue->event_loop_link, TekoEventLoopEventOut);
    return TekoStatusOk;
}

} // extern "C"
