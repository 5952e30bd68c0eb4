/*
 * Implements byte streams between tasks and interrupts on a ring buffer guarded by the kernel
 * lock. Senders copy in through write_bytes and then wake blocked receivers once enough bytes are
 * there; receivers copy out through read_bytes and then wake blocked senders. Task calls may block
 * until a deadline and end in a checkpoint where a woken task can take over, whereas the interrupt
 * calls move what they can at once and report through a flag. A woken task owns nothing yet, so it
 * checks the ring again.
 */
#include "kernel_internal.hpp"
#include "stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kernel {
namespace {

constexpr uint32_t kStreamMagic = 0x057EA3B0;

// Ring of `length` = capacity + 1 bytes: one byte always stays free so that full and empty differ.
struct Stream {
    uint32_t magic;
    bool dynamic;
    size_t length;
    // Index of the next byte to read; equal to tail when the ring is empty.
    size_t head;
    // Index of the next byte to write. Both indices stay below length.
    size_t tail;
    // Bytes that must be present before a sender wakes blocked receivers; kept between 1 and the
    // capacity.
    size_t trigger;
    uint8_t* storage;
    List receivers;
    List senders;
};
static_assert(sizeof(Stream) <= sizeof(StaticStreamBuffer_t));

Stream* stream_of(Lock& lock, StreamBufferHandle_t handle) {
    auto* s = reinterpret_cast<Stream*>(handle);
    if(!s || s->magic != kStreamMagic) fatal(lock, "FreeRTOS Assert");
    return s;
}

size_t available(const Stream* s) {
    // The second case is data that wraps past the end: with length 11, head 8 and tail 3 there are
    // 11 - 8 + 3 = 6 bytes.
    return s->tail >= s->head ? s->tail - s->head : s->length - s->head + s->tail;
}

size_t capacity(const Stream* s) {
    return s->length - 1;
}

size_t space(const Stream* s) {
    return capacity(s) - available(s);
}

// Writes what fits and returns that number. The copy takes at most two rounds: with length 11,
// tail 8 and room for 6 bytes, 3 go to the end of the storage, tail wraps to 0 and the other 3
// follow. A count of 0 skips the loop, so a null pointer is not touched.
size_t write_bytes(Stream* s, const uint8_t* data, size_t count) {
    count = std::min(count, space(s));
    for(size_t done = 0; done < count;) {
        size_t chunk = std::min(count - done, s->length - s->tail);
        std::memcpy(s->storage + s->tail, data + done, chunk);
        s->tail = (s->tail + chunk) % s->length;
        done += chunk;
    }
    return count;
}

// The mirror of write_bytes: it moves only head, and returns fewer bytes than asked when the ring
// holds fewer.
size_t read_bytes(Stream* s, uint8_t* data, size_t count) {
    count = std::min(count, available(s));
    for(size_t done = 0; done < count;) {
        size_t chunk = std::min(count - done, s->length - s->head);
        std::memcpy(data + done, s->storage + s->head, chunk);
        s->head = (s->head + chunk) % s->length;
        done += chunk;
    }
    return count;
}

// Wakes the receivers once the trigger level is reached; returns the most urgent one woken.
Tcb* after_send(Stream* s, size_t written) {
    Tcb* best = nullptr;
    if(written == 0 || available(s) < s->trigger) return nullptr;
    // Wakes all receivers rather than one; those who find the ring emptied by another go back to
    // waiting.
    while(Tcb* task = wake_first(s->receivers)) {
        if(!best || task->priority > best->priority) best = task;
    }
    return best;
}

// Any byte read wakes all senders, without a threshold, because each waits for a different amount
// of room and has to check its own.
Tcb* after_receive(Stream* s, size_t read) {
    Tcb* best = nullptr;
    if(read == 0) return nullptr;
    while(Tcb* task = wake_first(s->senders)) {
        if(!best || task->priority > best->priority) best = task;
    }
    return best;
}

} // namespace
} // namespace kernel

using namespace kernel;

extern "C" {

// The storage must hold xBufferSizeBytes + 1 bytes, because the ring uses one more than its
// capacity: a size of 100 needs 101. Message buffers are refused.
StreamBufferHandle_t xStreamBufferGenericCreateStatic(size_t xBufferSizeBytes, size_t xTriggerLevelBytes,
                                                      BaseType_t xIsMessageBuffer,
                                                      uint8_t* const pucStreamBufferStorageArea,
                                                      StaticStreamBuffer_t* const pxStaticStreamBuffer) {
    configASSERT(pucStreamBufferStorageArea != nullptr && pxStaticStreamBuffer != nullptr);
    configASSERT(xBufferSizeBytes > 0 && xTriggerLevelBytes <= xBufferSizeBytes && xIsMessageBuffer == pdFALSE);
    auto* s = new(pxStaticStreamBuffer) Stream();
    s->magic = kStreamMagic;
    s->length = xBufferSizeBytes + 1;
    // A trigger of 0 counts as 1, since a wake needs at least one byte.
    s->trigger = xTriggerLevelBytes == 0 ? 1 : xTriggerLevelBytes;
    s->storage = pucStreamBufferStorageArea;
    return reinterpret_cast<StreamBufferHandle_t>(s);
}

StreamBufferHandle_t xStreamBufferCreate(size_t xBufferSizeBytes, size_t xTriggerLevelBytes) {
    // Object and storage share one block, with the ring's spare byte included, so
    // vStreamBufferDelete releases both with one call.
    auto* block = static_cast<uint8_t*>(pvPortMalloc(sizeof(StaticStreamBuffer_t) + xBufferSizeBytes + 1));
    if(!block) return nullptr;
    StreamBufferHandle_t handle = xStreamBufferGenericCreateStatic(xBufferSizeBytes, xTriggerLevelBytes, pdFALSE,
                                                                   block + sizeof(StaticStreamBuffer_t),
                                                                   reinterpret_cast<StaticStreamBuffer_t*>(block));
    reinterpret_cast<Stream*>(handle)->dynamic = true;
    return handle;
}

void vStreamBufferDelete(StreamBufferHandle_t xStreamBuffer) {
    Lock lock = lock_kernel();
    Stream* s = stream_of(lock, xStreamBuffer);
    if(!s->receivers.empty() || !s->senders.empty())
        fatal(lock, "Kernel: stream buffer deleted while tasks wait on it");
    s->magic = 0;
    // Copied while the lock is held; after the unlock only the address is used.
    bool dynamic = s->dynamic;
    lock.unlock();
    if(dynamic) vPortFree(s);
}

size_t xStreamBufferSend(StreamBufferHandle_t xStreamBuffer, const void* pvTxData, size_t xDataLengthBytes,
                         TickType_t xTicksToWait) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Stream* s = stream_of(lock, xStreamBuffer);
    if(!pvTxData && xDataLengthBytes) fatal(lock, "FreeRTOS Assert");
    // Waits for room for the whole message (at most the capacity), then writes what fits.
    size_t required = std::min(xDataLengthBytes, capacity(s));
    Deadline deadline(xTicksToWait);
    // Capping at the capacity keeps an oversized message from waiting for room that can never
    // exist. With capacity 10, a send of 15 waits for an empty ring, writes 10 and returns 10. On
    // timeout it writes whatever fits, possibly nothing.
    while(space(s) < required) {
        TickType_t remaining = deadline.remaining();
        if(remaining == 0) break;
        block_current(lock, &s->senders, remaining, "a stream buffer send");
    }
    size_t written = write_bytes(s, static_cast<const uint8_t*>(pvTxData), xDataLengthBytes);
    after_send(s, written);
    checkpoint(lock);
    return written;
}

// Never waits: it stores what fits, and the caller learns from the result how much was left out.
size_t xStreamBufferSendFromISR(StreamBufferHandle_t xStreamBuffer, const void* pvTxData, size_t xDataLengthBytes,
                                BaseType_t* const pxHigherPriorityTaskWoken) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    Stream* s = stream_of(lock, xStreamBuffer);
    if(!pvTxData && xDataLengthBytes) fatal(lock, "FreeRTOS Assert");
    size_t written = write_bytes(s, static_cast<const uint8_t*>(pvTxData), xDataLengthBytes);
    Tcb* task = after_send(s, written);
    if(task && outranks_current(task) && pxHigherPriorityTaskWoken) *pxHigherPriorityTaskWoken = pdTRUE;
    return written;
}

size_t xStreamBufferReceive(StreamBufferHandle_t xStreamBuffer, void* pvRxData, size_t xBufferLengthBytes,
                            TickType_t xTicksToWait) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Stream* s = stream_of(lock, xStreamBuffer);
    if(!pvRxData && xBufferLengthBytes) fatal(lock, "FreeRTOS Assert");
    // Blocks only while empty; a sender wakes it once the trigger level is reached.
    Deadline deadline(xTicksToWait);
    // The trigger matters only to a task already blocked. With trigger 8 and 3 bytes present, a
    // call returns these 3 at once; if they arrive during the wait, the task sleeps on until the
    // trigger or the timeout and then gets them.
    while(available(s) == 0) {
        TickType_t remaining = deadline.remaining();
        if(remaining == 0) break;
        block_current(lock, &s->receivers, remaining, "a stream buffer receive");
    }
    size_t read = read_bytes(s, static_cast<uint8_t*>(pvRxData), xBufferLengthBytes);
    after_receive(s, read);
    checkpoint(lock);
    return read;
}

size_t xStreamBufferReceiveFromISR(StreamBufferHandle_t xStreamBuffer, void* pvRxData, size_t xBufferLengthBytes,
                                   BaseType_t* const pxHigherPriorityTaskWoken) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    Stream* s = stream_of(lock, xStreamBuffer);
    size_t read = read_bytes(s, static_cast<uint8_t*>(pvRxData), xBufferLengthBytes);
    Tcb* task = after_receive(s, read);
    // The flag is only raised, never cleared, so the caller must initialise it.
    if(task && outranks_current(task) && pxHigherPriorityTaskWoken) *pxHigherPriorityTaskWoken = pdTRUE;
    return read;
}

size_t xStreamBufferBytesAvailable(StreamBufferHandle_t xStreamBuffer) {
    Lock lock = lock_kernel();
    return available(stream_of(lock, xStreamBuffer));
}

size_t xStreamBufferSpacesAvailable(StreamBufferHandle_t xStreamBuffer) {
    Lock lock = lock_kernel();
    return space(stream_of(lock, xStreamBuffer));
}

BaseType_t xStreamBufferIsEmpty(StreamBufferHandle_t xStreamBuffer) {
    return xStreamBufferBytesAvailable(xStreamBuffer) == 0 ? pdTRUE : pdFALSE;
}

BaseType_t xStreamBufferIsFull(StreamBufferHandle_t xStreamBuffer) {
    return xStreamBufferSpacesAvailable(xStreamBuffer) == 0 ? pdTRUE : pdFALSE;
}

BaseType_t xStreamBufferSetTriggerLevel(StreamBufferHandle_t xStreamBuffer, size_t xTriggerLevel) {
    Lock lock = lock_kernel();
    Stream* s = stream_of(lock, xStreamBuffer);
    // A level above the capacity could never be reached, and a blocked receiver would wait out its
    // whole timeout.
    if(xTriggerLevel > capacity(s)) return pdFALSE;
    s->trigger = xTriggerLevel == 0 ? 1 : xTriggerLevel;
    return pdTRUE;
}

BaseType_t xStreamBufferReset(StreamBufferHandle_t xStreamBuffer) {
    Lock lock = lock_kernel();
    Stream* s = stream_of(lock, xStreamBuffer);
    // Refuses while a task waits on the buffer, so no waiter has the contents dropped under it.
    if(!s->receivers.empty() || !s->senders.empty()) return pdFAIL;
    s->head = s->tail = 0;
    return pdPASS;
}

} // extern "C"
