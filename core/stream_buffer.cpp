#include "core/teko_stream_buffer.h"
#include "stream_buffer_i.h"

#include "core/check.h"
#include "core/kernel.h"

#include <FreeRTOS.h>
#include <stream_buffer.h>

#include <cstdlib>

struct TekoStreamBuffer {
    StaticStreamBuffer_t container;
    TekoEventLoopLink event_loop_link;
    size_t trigger_level;
    uint8_t buffer[];
};

namespace {

// Interrupt handlers only; masked interrupts in a thread do not count here.
bool in_isr() {
    return xPortIsInsideInterrupt() != pdFALSE;
}

StreamBufferHandle_t handle(TekoStreamBuffer* buffer) {
    return reinterpret_cast<StreamBufferHandle_t>(&buffer->container);
}

TekoEventLoopLink* get_link(TekoEventLoopObject object) {
    teko_assert(object);
    return &static_cast<TekoStreamBuffer*>(object)->event_loop_link;
}

bool get_level(TekoEventLoopObject object, TekoEventLoopEvent event) {
    auto* buffer = static_cast<TekoStreamBuffer*>(object);
    if(event == TekoEventLoopEventIn) return teko_stream_buffer_bytes_available(buffer) > 0;
    if(event == TekoEventLoopEventOut) return teko_stream_buffer_spaces_available(buffer) > 0;
    teko_crash();
}

} // namespace

extern "C" {

const TekoEventLoopContract teko_stream_buffer_event_loop_contract = {get_link, get_level};

TekoStreamBuffer* teko_stream_buffer_alloc(size_t size, size_t trigger_level) {
    teko_check(size > 0);
    teko_check(size < UINT32_MAX - sizeof(TekoStreamBuffer));
    // The kernel keeps one byte spare, so the storage is one byte longer than what fits.
    auto* buffer = static_cast<TekoStreamBuffer*>(calloc(1, sizeof(TekoStreamBuffer) + size + 1));
    teko_check(buffer);
    buffer->trigger_level = trigger_level;
    StreamBufferHandle_t created = xStreamBufferCreateStatic(size, trigger_level, buffer->buffer, &buffer->container);
    teko_check(created == handle(buffer));
    return buffer;
}

void teko_stream_buffer_free(TekoStreamBuffer* buffer) {
    teko_check(buffer);
    teko_check(buffer->event_loop_link.item_in == nullptr && buffer->event_loop_link.item_out == nullptr);
    vStreamBufferDelete(handle(buffer));
    free(buffer);
}

size_t teko_stream_buffer_send(TekoStreamBuffer* buffer, const void* data, size_t length, uint32_t timeout) {
    teko_check(buffer);
    size_t sent;
    if(in_isr()) {
        BaseType_t woken = pdFALSE;
        sent = xStreamBufferSendFromISR(handle(buffer), data, length, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        sent = xStreamBufferSend(handle(buffer), data, length, timeout);
    }
    if(sent > 0 && teko_stream_buffer_bytes_available(buffer) >= buffer->trigger_level) {
        teko_event_loop_link_notify(&buffer->event_loop_link, TekoEventLoopEventIn);
    }
    return sent;
}

size_t teko_stream_buffer_receive(TekoStreamBuffer* buffer, void* data, size_t length, uint32_t timeout) {
    teko_check(buffer);
    size_t received;
    if(in_isr()) {
        BaseType_t woken = pdFALSE;
        received = xStreamBufferReceiveFromISR(handle(buffer), data, length, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        received = xStreamBufferReceive(handle(buffer), data, length, timeout);
    }
    if(received > 0) teko_event_loop_link_notify(&buffer->event_loop_link, TekoEventLoopEventOut);
    return received;
}

size_t teko_stream_buffer_bytes_available(TekoStreamBuffer* buffer) {
    teko_check(buffer);
    return xStreamBufferBytesAvailable(handle(buffer));
}

size_t teko_stream_buffer_spaces_available(TekoStreamBuffer* buffer) {
    teko_check(buffer);
    return xStreamBufferSpacesAvailable(handle(buffer));
}

TekoStatus teko_stream_buffer_reset(TekoStreamBuffer* buffer) {
    teko_check(buffer);
    if(xStreamBufferReset(handle(buffer)) != pdPASS) return TekoStatusError;
    teko_event_loop_link_notify(&buffer->event_loop_link, TekoEventLoopEventOut);
    return TekoStatusOk;
}

} // extern "C"
