/*
 * Implements the FreeRTOS event group calls on a record built inside the caller's static buffer or
 * a heap block. The public functions take the kernel lock and check the handle before they touch
 * the bits. A wait that cannot finish at once stores its condition in the task and blocks on the
 * group's list; setting bits walks that list and wakes the tasks whose condition holds. The set
 * and clear calls for interrupts check their arguments, then hand the change to the timer's pended
 * calls, which come back through the task versions.
 */
#include "event_groups.h"
#include "kernel_internal.hpp"

#include <new>

namespace kernel {
namespace {

constexpr uint32_t kGroupMagic = 0x0EB175E7;
// The top eight bits are refused in arguments, which leaves 24 usable flags.
constexpr EventBits_t kControlBits = 0xFF000000u;

struct Group {
    // Set at creation and zeroed on delete, so group_of can refuse a stale handle while the
    // storage still exists.
    uint32_t magic;
    bool dynamic;
    EventBits_t bits;
    List waiters;
    WaitPeers set_by; // for the wait checker
};
// The record is constructed in place inside a StaticEventGroup_t, so it must not outgrow it.
static_assert(sizeof(Group) <= sizeof(StaticEventGroup_t));

Group* group_of(Lock& lock, EventGroupHandle_t handle) {
    auto* group = reinterpret_cast<Group*>(handle);
    if(!group || group->magic != kGroupMagic) fatal(lock, "FreeRTOS Assert");
    return group;
}

// With bits 0x5 and wanted 0x6, the any-bit test holds (0x4 is shared) but the all-bits test
// fails.
bool satisfied(EventBits_t bits, EventBits_t wanted, bool all) {
    return all ? (bits & wanted) == wanted : (bits & wanted) != 0;
}

// Sets bits and releases every waiter whose condition now holds; bits asked to be cleared go after the pass,
// so each waiter sees the value that satisfied it.
EventBits_t set_bits_locked(Group* group, EventBits_t bits) {
    group->bits |= bits;
    EventBits_t clear = 0;
    for(ListNode* node = group->waiters.head.next; node != &group->waiters.head;) {
        Tcb* task = node->owner;
        // Step on before waking, since wake_task takes the node off this list.
        node = node->next;
        if(satisfied(group->bits, task->wait_bits, task->wait_all)) {
            if(task->wait_clear) clear |= task->wait_bits;
            task->wait_result = group->bits;
            wake_task(task);
        }
    }
    // Example: one task waits for 0x1 with clear, another for 0x3 without. Setting 0x3 gives both
    // the result 0x3, then leaves 0x2, so the returned value can lack bits that were just set.
    group->bits &= ~clear;
    return group->bits;
}

EventBits_t wait_locked(Lock& lock, Group* group, EventBits_t wanted, bool clear, bool all, TickType_t ticks,
                        void* caller) {
    const WaitPeers request = take_request(acting_task());
    if(satisfied(group->bits, wanted, all)) {
        EventBits_t result = group->bits;
        if(clear) group->bits &= ~wanted;
        return result;
    }
    // A poll that fails returns the current bits and clears nothing.
    if(ticks == 0) return group->bits;
    Tcb* self = current_task();
    // The condition must be in place before blocking, because set_bits_locked reads it from the
    // listed task.
    self->wait_bits = wanted;
    self->wait_all = all;
    self->wait_clear = clear;
    WaitInfo info;
    info.kind = WaitKind::EventGroup;
    info.object = group;
    info.peers = &group->set_by;
    info.caller = caller;
    info.request = request;
    // A woken task returns the value stored by its waker; the group's own bits may have been
    // cleared since.
    if(block_current(lock, &group->waiters, ticks, "an event group", info)) return self->wait_result;
    // Timed out: report the bits as they are now (and consume them if they happen to satisfy the wait).
    EventBits_t result = group->bits;
    if(satisfied(result, wanted, all) && clear) group->bits &= ~wanted;
    return result;
}

// Goes through the public call, so the lock is taken and the handle checked again when the
// deferred work runs.
void set_bits_deferred(void* group, uint32_t bits) {
    xEventGroupSetBits(static_cast<EventGroupHandle_t>(group), bits);
}

void clear_bits_deferred(void* group, uint32_t bits) {
    xEventGroupClearBits(static_cast<EventGroupHandle_t>(group), bits);
}

} // namespace
} // namespace kernel

using namespace kernel;

extern "C" {

EventGroupHandle_t xEventGroupCreateStatic(StaticEventGroup_t* pxEventGroupBuffer) {
    configASSERT(pxEventGroupBuffer != nullptr);
    // Value initialisation starts the group with no bits set and dynamic false, so delete leaves a
    // caller's buffer alone.
    auto* group = new(pxEventGroupBuffer) Group();
    group->magic = kGroupMagic;
    return reinterpret_cast<EventGroupHandle_t>(group);
}

EventGroupHandle_t xEventGroupCreate(void) {
    auto* buffer = static_cast<StaticEventGroup_t*>(pvPortMalloc(sizeof(StaticEventGroup_t)));
    if(!buffer) return nullptr;
    EventGroupHandle_t handle = xEventGroupCreateStatic(buffer);
    reinterpret_cast<Group*>(handle)->dynamic = true;
    return handle;
}

void vEventGroupDelete(EventGroupHandle_t xEventGroup) {
    Lock lock = lock_kernel();
    Group* group = group_of(lock, xEventGroup);
    // Waiters are released with the current bits even though their condition does not hold. The
    // loop ends because waking a task removes it from the list.
    while(ListNode* node = group->waiters.first()) {
        node->owner->wait_result = group->bits;
        wake_task(node->owner);
    }
    group->magic = 0;
    bool dynamic = group->dynamic;
    if(scheduler_running() && !in_interrupt()) checkpoint(lock);
    lock.unlock();
    // The flag was copied under the lock; the block is freed after the unlock because the
    // firmware's heap waits for the kernel's lock.
    if(dynamic) vPortFree(group);
}

EventBits_t xEventGroupWaitBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToWaitFor,
                                const BaseType_t xClearOnExit, const BaseType_t xWaitForAllBits,
                                TickType_t xTicksToWait) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Group* group = group_of(lock, xEventGroup);
    if(uxBitsToWaitFor == 0 || (uxBitsToWaitFor & kControlBits)) fatal(lock, "FreeRTOS Assert");
    // The return address is taken here, in the public function, so that reports point at the
    // firmware's call and not at a helper.
    EventBits_t result = wait_locked(lock, group, uxBitsToWaitFor, xClearOnExit != pdFALSE, xWaitForAllBits != pdFALSE,
                                     xTicksToWait, __builtin_return_address(0));
    checkpoint(lock);
    return result;
}

EventBits_t xEventGroupSetBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToSet) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Group* group = group_of(lock, xEventGroup);
    if(uxBitsToSet & kControlBits) fatal(lock, "FreeRTOS Assert");
    group->set_by.note(acting_task());
    EventBits_t result = set_bits_locked(group, uxBitsToSet);
    checkpoint(lock);
    return result;
}

EventBits_t xEventGroupClearBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToClear) {
    Lock lock = lock_kernel();
    Group* group = group_of(lock, xEventGroup);
    if(uxBitsToClear & kControlBits) fatal(lock, "FreeRTOS Assert");
    EventBits_t previous = group->bits;
    // Clearing bits cannot satisfy a waiter, so the list is not walked. The caller gets the value
    // from before the clear.
    group->bits &= ~uxBitsToClear;
    return previous;
}

EventBits_t xEventGroupSync(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToSet,
                            const EventBits_t uxBitsToWaitFor, TickType_t xTicksToWait) {
    Lock lock = lock_kernel();
    enter_task_api(lock);
    Group* group = group_of(lock, xEventGroup);
    if(uxBitsToWaitFor == 0 || ((uxBitsToSet | uxBitsToWaitFor) & kControlBits)) fatal(lock, "FreeRTOS Assert");
    // Saved before setting, because releasing other waiters may clear the bits again. If one task
    // waits for 0x3 having set 0x1, a second that sets 0x2 wakes it and the group drops to 0; 0x1
    // | 0x2 still shows the second that the rendezvous is complete.
    EventBits_t original = group->bits;
    group->set_by.note(acting_task());
    set_bits_locked(group, uxBitsToSet);
    EventBits_t result;
    if(((original | uxBitsToSet) & uxBitsToWaitFor) == uxBitsToWaitFor) {
        result = original | uxBitsToSet;
        group->bits &= ~uxBitsToWaitFor;
    } else {
        result = wait_locked(lock, group, uxBitsToWaitFor, true, true, xTicksToWait, __builtin_return_address(0));
    }
    checkpoint(lock);
    return result;
}

EventBits_t xEventGroupGetBitsFromISR(EventGroupHandle_t xEventGroup) {
    Lock lock = lock_kernel();
    return group_of(lock, xEventGroup)->bits;
}

BaseType_t xEventGroupSetBitsFromISR(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToSet,
                                     BaseType_t* pxHigherPriorityTaskWoken) {
    {
        Lock lock = lock_kernel();
        // An interrupt is the setter here, so no task is noted.
        group_of(lock, xEventGroup)->set_by.note(nullptr);
        if(uxBitsToSet & kControlBits) fatal(lock, "FreeRTOS Assert");
    }
    // Called after the inner scope has released the lock. The bits have not changed yet when this
    // is requested; the result tells whether the request was accepted.
    return xTimerPendFunctionCallFromISR(set_bits_deferred, xEventGroup, uxBitsToSet, pxHigherPriorityTaskWoken);
}

BaseType_t xEventGroupClearBitsFromISR(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToClear) {
    {
        Lock lock = lock_kernel();
        group_of(lock, xEventGroup);
        if(uxBitsToClear & kControlBits) fatal(lock, "FreeRTOS Assert");
    }
    // Passes no woken flag, as this call has no parameter through which to report one.
    return xTimerPendFunctionCallFromISR(clear_bits_deferred, xEventGroup, uxBitsToClear, nullptr);
}

} // extern "C"
