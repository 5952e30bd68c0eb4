// Queues, semaphores and mutexes (with priority inheritance) share one object, as in the kernel's own design.

#include "kernel_internal.hpp"
#include "queue.h"
#include "semphr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kernel {
namespace {

// init_queue writes this mark and vQueueDelete clears it, so queue_of can refuse a handle that
// does not lead to a live object.
constexpr uint32_t kQueueMagic = 0x0E0E7A11;

// Lives in the memory of a StaticQueue_t, and the handle is its address. Items form a ring: head
// is the index of the next item to take, and the write position is derived from head and count.
// Semaphores and mutexes have item_size 0 and use count alone; a mutex with count 1 is free, with
// count 0 held.
struct Queue {
    uint32_t magic;
    uint8_t type;
    // Set only for objects from pvPortMalloc; it decides whether vQueueDelete frees the memory.
    bool dynamic;
    UBaseType_t length;
    UBaseType_t item_size;
    uint8_t* storage;
    UBaseType_t head;
    UBaseType_t count;
    Tcb* holder;
    // Nesting depth of a recursive mutex: 1 after the first take, 0 while it is free.
    UBaseType_t recursion;
    // block_current inserts waiters sorted by priority, so the first node of either list is the
    // most urgent task.
    List senders;
    List receivers;
    // For the wait checker: who sent to it and who received from it before, the holder's number and the
    // mutex's identity in the lock order.
    WaitPeers sent_by;
    WaitPeers received_by;
    uint32_t holder_number;
    uint32_t lock_id;
};
// init_queue constructs a Queue inside the caller's StaticQueue_t, so a field that outgrows it
// must stop the build.
static_assert(sizeof(Queue) <= sizeof(StaticQueue_t));

bool is_mutex(const Queue* q) {
    return q->type == queueQUEUE_TYPE_MUTEX || q->type == queueQUEUE_TYPE_RECURSIVE_MUTEX;
}

// Needs the lock held, and passes it to fatal, which releases it before reporting the failure.
Queue* queue_of(Lock& lock, QueueHandle_t handle) {
    auto* q = reinterpret_cast<Queue*>(handle);
    if(!q || q->magic != kQueueMagic) fatal(lock, "FreeRTOS Assert");
    return q;
}

Queue* init_queue(StaticQueue_t* buffer, UBaseType_t length, UBaseType_t item_size, uint8_t* storage, uint8_t type) {
    configASSERT(buffer != nullptr && length > 0);
    configASSERT(item_size == 0 || storage != nullptr);
    // Value initialisation zeroes what is not set below: the queue starts empty, without a holder
    // and with dynamic false.
    auto* q = new(buffer) Queue();
    q->magic = kQueueMagic;
    q->type = type;
    q->length = length;
    q->item_size = item_size;
    q->storage = storage;
    if(is_mutex(q)) q->lock_id = wait_check_new_mutex_id();
    return reinterpret_cast<Queue*>(q);
}

// Stores one item and counts it; the callers have checked that there is room unless they
// overwrite. With length 4, head 0 and count 2, a send to the back fills slot 2, while a send to
// the front moves head to slot 3. For semaphores only the count changes.
void copy_in(Queue* q, const void* item, BaseType_t position) {
    if(position == queueOVERWRITE && q->count == q->length) {
        // Overwrite is for one-item queues: the item replaces the one held.
        if(q->item_size && item) std::memcpy(q->storage + q->head * q->item_size, item, q->item_size);
        // The count stays as it is, since one item took the place of another.
        return;
    }
    if(position == queueSEND_TO_FRONT) {
        // Adding length first keeps the unsigned subtraction from wrapping below zero when head is
        // 0.
        q->head = (q->head + q->length - 1) % q->length;
        if(q->item_size && item) std::memcpy(q->storage + q->head * q->item_size, item, q->item_size);
    } else {
        UBaseType_t tail = (q->head + q->count) % q->length;
        if(q->item_size && item) std::memcpy(q->storage + tail * q->item_size, item, q->item_size);
    }
    q->count++;
}

// Copies the item at head; a peek passes remove as false and leaves head and count alone. The
// caller must have seen count above 0, or the decrement would wrap.
void copy_out(Queue* q, void* buffer, bool remove) {
    if(q->item_size && buffer) std::memcpy(buffer, q->storage + q->head * q->item_size, q->item_size);
    if(remove) {
        q->head = (q->head + 1) % q->length;
        q->count--;
    }
}

UBaseType_t highest_waiter_priority(Queue* q) {
    ListNode* node = q->receivers.first();
    // Without waiters the result is 0, the lowest priority, so a comparison with a base priority
    // falls back to the base.
    return node ? node->owner->priority : 0;
}

// Frees a mutex whose holder the caller has checked to be non-null. Ownership is not passed to the
// woken waiter: it runs the loop in take() again and competes for the count, so another task may
// get the mutex first.
void give_mutex_locked(Queue* q) {
    Tcb* holder = q->holder;
    wait_check_mutex_given(holder, q);
    q->holder = nullptr;
    q->holder_number = 0;
    q->recursion = 0;
    q->count = 1;
    holder->mutexes_held--;
    // An inherited priority is dropped only with the last mutex. A task holding two keeps the
    // raised priority after giving one back, because the raise may stem from the other.
    if(holder->priority != holder->base_priority && holder->mutexes_held == 0) {
        set_effective_priority(holder, holder->base_priority);
    }
    wake_first(q->receivers);
}

// Describes a wait for the wait checker. It hands over pointers into the queue, so holder and
// peers show later changes too; they stay valid during the wait because vQueueDelete refuses a
// queue with waiters.
WaitInfo take_wait(Queue* q, void* caller, const WaitPeers& request) {
    WaitInfo info;
    info.object = q;
    info.caller = caller;
    info.request = request;
    if(is_mutex(q)) {
        info.kind = WaitKind::Mutex;
        info.holder = &q->holder_number;
    } else {
        info.kind = q->item_size ? WaitKind::QueueReceive : WaitKind::SemaphoreTake;
        info.peers = &q->sent_by;
    }
    return info;
}

// Common path of receive, peek, semaphore take and mutex take. Being woken promises nothing, so
// the loop tests count again each time. The caller's address comes in as a parameter because the
// return address seen here would only point into the wrapper.
BaseType_t take(QueueHandle_t handle, void* buffer, TickType_t ticks, bool remove, void* caller) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Queue* q = queue_of(lock, handle);
    const WaitPeers request = is_mutex(q) ? WaitPeers{} : take_request(acting_task());
    // Made once, outside the loop, so a task that wakes and finds the item gone waits only for the
    // rest of its time.
    Deadline deadline(ticks);
    // Remembers that this call raised the holder, so that a timeout undoes only what it caused.
    bool inherited = false;
    for(;;) {
        if(q->count > 0) {
            copy_out(q, buffer, remove);
            if(is_mutex(q)) {
                // A later give is accepted only from the task recorded here, and the mutexes_held
                // count tells when its inherited priority may end.
                q->holder = current_task();
                q->holder_number = uint32_t(q->holder->number);
                q->recursion = 1;
                q->holder->mutexes_held++;
                wait_check_mutex_taken(q->holder, q, q->lock_id, ticks != 0, caller);
            } else if(remove) {
                q->received_by.note(acting_task());
            }
            // Taking an item frees a slot for one blocked sender; a peek frees none.
            if(remove) wake_first(q->senders);
            checkpoint(lock);
            return pdPASS;
        }
        TickType_t remaining = deadline.remaining();
        if(remaining == 0) {
            // With more than one mutex held, the raise may be owed to waiters on another one, so
            // the priority is left until the last give.
            if(inherited && q->holder && q->holder->mutexes_held == 1) {
                // The waiter gave up: the holder keeps only what the remaining waiters lend it.
                UBaseType_t priority = q->holder->base_priority;
                // A timeout has already unlinked this task from the receivers, so it does not
                // count itself. If the holder has base priority 1, this task had lent it 5 and a
                // waiter of priority 3 remains, the holder drops to 3; with no waiter left it
                // drops to 1.
                UBaseType_t waiters = highest_waiter_priority(q);
                set_effective_priority(q->holder, waiters > priority ? waiters : priority);
            }
            checkpoint(lock);
            return errQUEUE_EMPTY;
        }
        // Repeated on every round, because the mutex may have a new holder since the last wait.
        // Without the raise, tasks of middle priority could keep a low holder from running and so
        // delay this one.
        if(is_mutex(q) && q->holder) {
            Tcb* self = current_task();
            if(q->holder->priority < self->priority) {
                set_effective_priority(q->holder, self->priority);
                inherited = true;
            }
        }
        // The result is not needed: the loop looks at count before the deadline, so an item that
        // arrives along with the timeout is still taken.
        block_current(lock, &q->receivers, remaining, is_mutex(q) ? "a mutex" : "a queue receive",
                      take_wait(q, caller, request));
    }
}

// Shared by the two interrupt senders and never blocks: a full queue is reported at once. The flag
// in woken is only ever raised, so one variable can collect the outcome of several calls, and the
// caller has to clear it beforehand.
BaseType_t send_isr_locked(Queue* q, const void* item, BaseType_t position, BaseType_t* woken) {
    if(q->count >= q->length && position != queueOVERWRITE) return errQUEUE_FULL;
    // An interrupt has no task to name, hence the null sender.
    q->sent_by.note(nullptr);
    copy_in(q, item, position);
    Tcb* task = wake_first(q->receivers);
    if(task && outranks_current(task) && woken) *woken = pdTRUE;
    return pdPASS;
}

} // namespace
} // namespace kernel

using namespace kernel;

extern "C" {

// The caller provides both memory areas and keeps owning them; they must outlive the queue.
QueueHandle_t xQueueGenericCreateStatic(UBaseType_t uxQueueLength, UBaseType_t uxItemSize, uint8_t* pucQueueStorage,
                                        StaticQueue_t* pxStaticQueue, uint8_t ucQueueType) {
    Queue* q = init_queue(pxStaticQueue, uxQueueLength, uxItemSize, pucQueueStorage, ucQueueType);
    return reinterpret_cast<QueueHandle_t>(q);
}

QueueHandle_t xQueueGenericCreate(UBaseType_t uxQueueLength, UBaseType_t uxItemSize, uint8_t ucQueueType) {
    // One block holds the object followed by its items, so a single vPortFree of the queue's
    // address releases both. Ten items of 4 bytes take sizeof(StaticQueue_t) + 40 bytes.
    auto* buffer = static_cast<uint8_t*>(pvPortMalloc(sizeof(StaticQueue_t) + uxQueueLength * uxItemSize));
    if(!buffer) return nullptr;
    uint8_t* storage = uxItemSize ? buffer + sizeof(StaticQueue_t) : nullptr;
    Queue* q = init_queue(reinterpret_cast<StaticQueue_t*>(buffer), uxQueueLength, uxItemSize, storage, ucQueueType);
    q->dynamic = true;
    return reinterpret_cast<QueueHandle_t>(q);
}

// A mutex is a one-slot queue without data that starts full, that is, free to take.
QueueHandle_t xQueueCreateMutexStatic(uint8_t ucQueueType, StaticQueue_t* pxStaticQueue) {
    Queue* q = init_queue(pxStaticQueue, 1, 0, nullptr, ucQueueType);
    q->count = 1;
    return reinterpret_cast<QueueHandle_t>(q);
}

QueueHandle_t xQueueCreateMutex(uint8_t ucQueueType) {
    QueueHandle_t handle = xQueueGenericCreate(1, 0, ucQueueType);
    if(handle) reinterpret_cast<Queue*>(handle)->count = 1;
    return handle;
}

// The maximum becomes the queue length, so a give at that count finds the queue full.
QueueHandle_t xQueueCreateCountingSemaphoreStatic(UBaseType_t uxMaxCount, UBaseType_t uxInitialCount,
                                                  StaticQueue_t* pxStaticQueue) {
    configASSERT(uxMaxCount > 0 && uxInitialCount <= uxMaxCount);
    Queue* q = init_queue(pxStaticQueue, uxMaxCount, 0, nullptr, queueQUEUE_TYPE_COUNTING_SEMAPHORE);
    q->count = uxInitialCount;
    return reinterpret_cast<QueueHandle_t>(q);
}

QueueHandle_t xQueueCreateCountingSemaphore(UBaseType_t uxMaxCount, UBaseType_t uxInitialCount) {
    configASSERT(uxMaxCount > 0 && uxInitialCount <= uxMaxCount);
    QueueHandle_t handle = xQueueGenericCreate(uxMaxCount, 0, queueQUEUE_TYPE_COUNTING_SEMAPHORE);
    if(handle) reinterpret_cast<Queue*>(handle)->count = uxInitialCount;
    return handle;
}

void vQueueDelete(QueueHandle_t xQueue) {
    Lock lock = lock_kernel();
    Queue* q = queue_of(lock, xQueue);
    if(!q->senders.empty() || !q->receivers.empty()) fatal(lock, "Kernel: queue deleted while tasks wait on it");
    if(is_mutex(q)) wait_check_mutex_deleted(q->lock_id);
    // Makes later calls with this handle fail in queue_of as long as the memory is not reused.
    q->magic = 0;
    // Read before unlocking, so the object is not looked at again once the lock is gone.
    bool dynamic = q->dynamic;
    lock.unlock();
    if(dynamic) vPortFree(q);
}

BaseType_t xQueueGenericReset(QueueHandle_t xQueue, BaseType_t) {
    Lock lock = lock_kernel();
    Queue* q = queue_of(lock, xQueue);
    // Only the positions are reset; the old bytes stay in storage but can no longer be received.
    q->head = 0;
    q->count = 0;
    wake_first(q->senders);
    if(!in_interrupt()) checkpoint(lock);
    return pdPASS;
}

// Sends to a queue, gives a semaphore, or gives a mutex. The mutex path never waits and ignores
// the item, the ticks and the position.
BaseType_t xQueueGenericSend(QueueHandle_t xQueue, const void* pvItemToQueue, TickType_t xTicksToWait,
                             BaseType_t xCopyPosition) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Queue* q = queue_of(lock, xQueue);
    if(is_mutex(q)) {
        // Giving a mutex: only its holder may.
        if(q->holder == nullptr || q->holder != current_task()) return pdFAIL;
        give_mutex_locked(q);
        checkpoint(lock);
        return pdPASS;
    }
    if(q->item_size && !pvItemToQueue) fatal(lock, "FreeRTOS Assert");
    // Overwriting replaces the item at head, which is the sole item only when the length is 1.
    if(xCopyPosition == queueOVERWRITE && q->length != 1) fatal(lock, "FreeRTOS Assert");
    Deadline deadline(xTicksToWait);
    // Null before the scheduler runs, in an interrupt and for the idle task, hence the test of
    // self further down.
    Tcb* self = acting_task();
    for(;;) {
        if(q->count < q->length || xCopyPosition == queueOVERWRITE) {
            q->sent_by.note(self);
            wait_check_sent(self, q);
            copy_in(q, pvItemToQueue, xCopyPosition);
            Tcb* receiver = wake_first(q->receivers);
            if(self && q->item_size) {
                self->sent_to = q->received_by;
                if(receiver) self->sent_to.note(receiver); // it takes the item before it is counted
            }
            checkpoint(lock);
            return pdPASS;
        }
        TickType_t remaining = deadline.remaining();
        if(remaining == 0) {
            checkpoint(lock);
            return errQUEUE_FULL;
        }
        WaitInfo info;
        info.kind = WaitKind::QueueSend;
        info.object = q;
        info.peers = &q->received_by;
        info.caller = __builtin_return_address(0);
        // Another sender may fill the freed slot before this task runs, so it goes round and
        // checks the room again.
        block_current(lock, &q->senders, remaining, "a queue send", info);
    }
}

BaseType_t xQueueReceive(QueueHandle_t xQueue, void* pvBuffer, TickType_t xTicksToWait) {
    return take(xQueue, pvBuffer, xTicksToWait, true, __builtin_return_address(0));
}

BaseType_t xQueuePeek(QueueHandle_t xQueue, void* pvBuffer, TickType_t xTicksToWait) {
    return take(xQueue, pvBuffer, xTicksToWait, false, __builtin_return_address(0));
}

// Serves semaphores and mutexes; with no buffer, copy_out moves no data and only lowers the count.
BaseType_t xQueueSemaphoreTake(QueueHandle_t xQueue, TickType_t xTicksToWait) {
    return take(xQueue, nullptr, xTicksToWait, true, __builtin_return_address(0));
}

BaseType_t xQueueGenericSendFromISR(QueueHandle_t xQueue, const void* pvItemToQueue,
                                    BaseType_t* pxHigherPriorityTaskWoken, BaseType_t xCopyPosition) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    Queue* q = queue_of(lock, xQueue);
    // A mutex belongs to a task, and an interrupt routine is none.
    if(is_mutex(q)) fatal(lock, "FreeRTOS Assert");
    if(q->item_size && !pvItemToQueue) fatal(lock, "FreeRTOS Assert");
    return send_isr_locked(q, pvItemToQueue, xCopyPosition, pxHigherPriorityTaskWoken);
}

BaseType_t xQueueGiveFromISR(QueueHandle_t xQueue, BaseType_t* pxHigherPriorityTaskWoken) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    Queue* q = queue_of(lock, xQueue);
    // This call carries no item, so only objects without item data are accepted.
    if(is_mutex(q) || q->item_size != 0) fatal(lock, "FreeRTOS Assert");
    return send_isr_locked(q, nullptr, queueSEND_TO_BACK, pxHigherPriorityTaskWoken);
}

// Returns at once when empty. It makes no switch itself but reports through the flag that a woken
// sender outranks the running task.
BaseType_t xQueueReceiveFromISR(QueueHandle_t xQueue, void* pvBuffer, BaseType_t* pxHigherPriorityTaskWoken) {
    Lock lock = lock_kernel();
    enter_isr_api(lock);
    Queue* q = queue_of(lock, xQueue);
    if(is_mutex(q)) fatal(lock, "FreeRTOS Assert");
    if(q->count == 0) return pdFAIL;
    q->received_by.note(nullptr);
    copy_out(q, pvBuffer, true);
    Tcb* task = wake_first(q->senders);
    if(task && outranks_current(task) && pxHigherPriorityTaskWoken) *pxHigherPriorityTaskWoken = pdTRUE;
    return pdPASS;
}

BaseType_t xQueuePeekFromISR(QueueHandle_t xQueue, void* pvBuffer) {
    Lock lock = lock_kernel();
    Queue* q = queue_of(lock, xQueue);
    if(q->count == 0) return pdFAIL;
    copy_out(q, pvBuffer, false);
    return pdPASS;
}

// For a semaphore this is the number of takes left; for a mutex, 1 when free and 0 when held.
UBaseType_t uxQueueMessagesWaiting(QueueHandle_t xQueue) {
    Lock lock = lock_kernel();
    return queue_of(lock, xQueue)->count;
}

UBaseType_t uxQueueMessagesWaitingFromISR(QueueHandle_t xQueue) {
    return uxQueueMessagesWaiting(xQueue);
}

UBaseType_t uxQueueSpacesAvailable(QueueHandle_t xQueue) {
    Lock lock = lock_kernel();
    Queue* q = queue_of(lock, xQueue);
    // Cannot wrap, since count never exceeds length: a queue of 10 holding 3 items gives 7.
    return q->length - q->count;
}

BaseType_t xQueueIsQueueEmptyFromISR(QueueHandle_t xQueue) {
    return uxQueueMessagesWaiting(xQueue) == 0 ? pdTRUE : pdFALSE;
}

BaseType_t xQueueIsQueueFullFromISR(QueueHandle_t xQueue) {
    return uxQueueSpacesAvailable(xQueue) == 0 ? pdTRUE : pdFALSE;
}

uint8_t ucQueueGetQueueType(QueueHandle_t xQueue) {
    Lock lock = lock_kernel();
    return queue_of(lock, xQueue)->type;
}

BaseType_t xQueueTakeMutexRecursive(QueueHandle_t xMutex, TickType_t xTicksToWait) {
    {
        Lock lock = lock_kernel();
        enter_task_api(lock);
        Queue* q = queue_of(lock, xMutex);
        if(q->type != queueQUEUE_TYPE_RECURSIVE_MUTEX) fatal(lock, "FreeRTOS Assert");
        // The holder only deepens the nesting and never waits; going through take() it would block
        // on itself.
        if(q->holder && q->holder == current_task()) {
            q->recursion++;
            return pdPASS;
        }
    }
    // The lock was released with the block above because take() locks the kernel itself. The
    // answer cannot go stale in between, as only this task's own take can make it the holder.
    return take(xMutex, nullptr, xTicksToWait, true, __builtin_return_address(0));
}

BaseType_t xQueueGiveMutexRecursive(QueueHandle_t xMutex) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Queue* q = queue_of(lock, xMutex);
    if(q->type != queueQUEUE_TYPE_RECURSIVE_MUTEX) fatal(lock, "FreeRTOS Assert");
    if(q->holder == nullptr || q->holder != current_task()) return pdFAIL;
    // After three takes the count runs 3, 2, 1, 0, and only the third give frees the mutex.
    if(--q->recursion == 0) give_mutex_locked(q);
    checkpoint(lock);
    return pdPASS;
}

TaskHandle_t xQueueGetMutexHolder(QueueHandle_t xSemaphore) {
    Lock lock = lock_kernel();
    Queue* q = queue_of(lock, xSemaphore);
    // Null for a free mutex as well as for an object that is not a mutex.
    return is_mutex(q) ? handle_of(q->holder) : nullptr;
}

TaskHandle_t xQueueGetMutexHolderFromISR(QueueHandle_t xSemaphore) {
    return xQueueGetMutexHolder(xSemaphore);
}

} // extern "C"
