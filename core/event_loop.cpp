#include "core/event_loop.h"
#include "event_loop_i.h"

#include "core/check.h"
#include "core/critical.h"
#include "event_flag_i.h"
#include "core/kernel.h"
#include "core/log.h"
#include "message_queue_i.h"
#include "semaphore_i.h"
#include "stream_buffer_i.h"

#include <FreeRTOS.h>
#include <task.h>

#include <algorithm>
#include <deque>
#include <map>

#define TAG "TekoEventLoop"

namespace {

constexpr UBaseType_t kNotifySlot = 2;

} // namespace

struct TekoEventLoopItem {
    TekoEventLoop* owner; // null once the item is to be released after its running callback
    TekoEventLoopEvent event;
    TekoEventLoopObject object;
    const TekoEventLoopContract* contract;
    TekoEventLoopEventCallback callback;
    void* callback_context;
    TekoEventLoopItem* prev;
    TekoEventLoopItem* next;
    bool waiting;
};

struct TekoEventLoopPendingQueueItem {
    TekoEventLoopPendingCallback callback;
    void* context;
};

struct TekoEventLoopTick {
    uint32_t interval;
    uint32_t prev_time;
    uint32_t skip; // ticks left out after prev_time
    TekoEventLoopTickCallback callback;
    void* callback_context;
};

struct TekoEventLoopCustom {
    uint32_t events;
    TekoEventLoopCustomCallback callback;
    void* context;
};

struct TekoEventLoop {
    TekoThreadId thread_id;
    volatile TekoEventLoopState state;
    TekoEventLoopItem* volatile current_item;
    std::map<TekoEventLoopObject, TekoEventLoopItem*> tree;
    // Waiting items: changed from any context, always inside a critical section.
    TekoEventLoopItem* waiting_head;
    TekoEventLoopItem* waiting_tail;
    TekoEventLoopTimerSet timers;
    std::deque<TekoEventLoopPendingQueueItem> pending_queue;
    TekoEventLoopTick tick;
    TekoEventLoopCustom custom;
};

namespace {

bool in_interrupt() {
    return teko_kernel_is_irq_or_masked();
}

void check_owner(const TekoEventLoop* loop) {
    teko_check(loop);
    teko_check(!in_interrupt());
    teko_check(teko_thread_get_current_id() == loop->thread_id);
}

TaskHandle_t task_of(const TekoEventLoop* loop) {
    return static_cast<TaskHandle_t>(loop->thread_id);
}

// Callers hold a critical section.
void waiting_append(TekoEventLoop* loop, TekoEventLoopItem* item) {
    item->prev = loop->waiting_tail;
    item->next = nullptr;
    if(loop->waiting_tail) {
        loop->waiting_tail->next = item;
    } else {
        loop->waiting_head = item;
    }
    loop->waiting_tail = item;
    item->waiting = true;
}

void waiting_remove(TekoEventLoop* loop, TekoEventLoopItem* item) {
    if(!item->waiting) return;
    if(item->prev) {
        item->prev->next = item->next;
    } else {
        loop->waiting_head = item->next;
    }
    if(item->next) {
        item->next->prev = item->prev;
    } else {
        loop->waiting_tail = item->prev;
    }
    item->prev = item->next = nullptr;
    item->waiting = false;
}

TekoEventLoopItem* waiting_pop(TekoEventLoop* loop) {
    TEKO_CRITICAL_ENTER();
    TekoEventLoopItem* item = loop->waiting_head;
    if(item) waiting_remove(loop, item);
    TEKO_CRITICAL_EXIT();
    return item;
}

bool waiting_is_empty(TekoEventLoop* loop) {
    TEKO_CRITICAL_ENTER();
    const bool empty = loop->waiting_head == nullptr;
    TEKO_CRITICAL_EXIT();
    return empty;
}

TekoEventLoopItem** link_slot(TekoEventLoopLink* link, TekoEventLoopEvent event) {
    return (event & TekoEventLoopEventMask) == TekoEventLoopEventIn ? &link->item_in : &link->item_out;
}

void subscribe(TekoEventLoop* loop, TekoEventLoopObject object, const TekoEventLoopContract* contract,
               TekoEventLoopEvent event, TekoEventLoopEventCallback callback, void* context) {
    check_owner(loop);
    teko_check(object);
    teko_check(callback);
    const uint32_t direction = event & TekoEventLoopEventMask;
    teko_check(direction == TekoEventLoopEventIn || direction == TekoEventLoopEventOut);
    teko_check(loop->tree.find(object) == loop->tree.end());

    // Allocation stays outside the critical section: the heap refuses masked contexts.
    auto* item = new TekoEventLoopItem{loop, event, object, contract, callback, context, nullptr, nullptr, false};
    loop->tree.emplace(object, item);

    TekoEventLoopLink* link = contract->get_link(object);
    TEKO_CRITICAL_ENTER();
    TekoEventLoopItem** slot = link_slot(link, event);
    teko_check(*slot == nullptr);
    *slot = item;
    TEKO_CRITICAL_EXIT();

    // A queue that already holds messages is served without waiting for a new put.
    if(!(event & TekoEventLoopEventFlagEdge) && contract->get_level(object, TekoEventLoopEvent(direction))) {
        teko_event_loop_item_notify(item);
    }
}

TekoEventLoopProcessStatus dispatch(TekoEventLoop* loop, TekoEventLoopItem* item) {
    const auto level = TekoEventLoopEvent(item->event & TekoEventLoopEventMask);
    loop->current_item = item;
    if(item->event & TekoEventLoopEventFlagOnce) teko_event_loop_unsubscribe(loop, item->object);

    TekoEventLoopProcessStatus status = TekoEventLoopProcessStatusComplete;
    if(item->event & TekoEventLoopEventFlagEdge) {
        item->callback(item->object, item->callback_context);
    } else if(item->contract->get_level(item->object, level)) {
        item->callback(item->object, item->callback_context);
        // An item unsubscribed in its callback may have lost its object too: its level is not asked again.
        if(item->owner && item->contract->get_level(item->object, level)) {
            status = TekoEventLoopProcessStatusIncomplete;
        }
    }
    loop->current_item = nullptr;
    if(item->owner == nullptr) status = TekoEventLoopProcessStatusFreeLater;
    return status;
}

void dispatch_one_waiting(TekoEventLoop* loop) {
    TekoEventLoopItem* item = waiting_pop(loop);
    if(item == nullptr) return;

    const TekoEventLoopProcessStatus status = dispatch(loop, item);
    if(status == TekoEventLoopProcessStatusIncomplete) {
        teko_event_loop_item_notify(item);
    } else if(status == TekoEventLoopProcessStatusFreeLater) {
        delete item;
    } else {
        teko_check(status == TekoEventLoopProcessStatusComplete);
    }

    // The next item waits for the next turn, after timers, pending callbacks and custom events.
    if(!waiting_is_empty(loop)) teko_event_loop_notify(loop, TekoEventLoopFlagEvent);
}

void process_pending(TekoEventLoop* loop) {
    while(!loop->pending_queue.empty()) {
        const TekoEventLoopPendingQueueItem pending = loop->pending_queue.front();
        loop->pending_queue.pop_front();
        pending.callback(pending.context);
    }
}

void process_custom(TekoEventLoop* loop) {
    if(loop->custom.callback == nullptr) return;
    TEKO_CRITICAL_ENTER();
    const uint32_t events = loop->custom.events;
    loop->custom.events = 0;
    TEKO_CRITICAL_EXIT();
    loop->custom.callback(events, loop->custom.context);
}

uint32_t tick_wait(const TekoEventLoop* loop) {
    if(loop->tick.callback == nullptr) return TekoWaitForever;
    const uint32_t elapsed = teko_get_tick() - loop->tick.prev_time;
    const uint32_t span = loop->tick.interval * (loop->tick.skip + 1);
    return elapsed < span ? span - elapsed : 0;
}

void process_tick(TekoEventLoop* loop) {
    if(loop->tick.callback == nullptr) return;
    const uint32_t span = loop->tick.interval * (loop->tick.skip + 1);
    if(teko_get_tick() - loop->tick.prev_time < span) return;
    // One interval at a time, so a late loop catches up turn by turn without drifting.
    loop->tick.prev_time += span;
    loop->tick.skip = 0;
    loop->tick.callback(loop->tick.callback_context);
}

} // namespace

extern "C" {

void teko_event_loop_notify(TekoEventLoop* loop, uint32_t flag) {
    teko_assert(loop);
    if(xPortIsInsideInterrupt() != pdFALSE) {
        BaseType_t woken = pdFALSE;
        xTaskGenericNotifyFromISR(task_of(loop), kNotifySlot, flag, eSetBits, nullptr, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        xTaskGenericNotify(task_of(loop), kNotifySlot, flag, eSetBits, nullptr);
    }
}

void teko_event_loop_item_notify(TekoEventLoopItem* item) {
    teko_assert(item);
    TEKO_CRITICAL_ENTER();
    TekoEventLoop* loop = item->owner;
    teko_assert(loop);
    if(!item->waiting) waiting_append(loop, item);
    TEKO_CRITICAL_EXIT();
    teko_event_loop_notify(loop, TekoEventLoopFlagEvent);
}

TekoThreadId teko_event_loop_get_thread_id(const TekoEventLoop* loop) {
    teko_assert(loop);
    return loop->thread_id;
}

TekoEventLoopTimerSet* teko_event_loop_get_timer_set(TekoEventLoop* loop) {
    teko_assert(loop);
    return &loop->timers;
}

TekoEventLoop* teko_event_loop_alloc(void) {
    teko_check(!in_interrupt());
    TekoThread* thread = teko_thread_get_current();
    teko_check(thread);

    auto* loop = new TekoEventLoop{};
    loop->thread_id = teko_thread_get_current_id();
    loop->state = TekoEventLoopStateStopped;

    xTaskGenericNotifyStateClear(nullptr, kNotifySlot);
    ulTaskGenericNotifyValueClear(nullptr, kNotifySlot, 0xFFFFFFFFu);

    if(teko_thread_get_signal_callback(thread) == nullptr) {
        teko_thread_set_signal_callback(thread, teko_event_loop_signal_callback, loop);
    }
    return loop;
}

void teko_event_loop_free(TekoEventLoop* loop) {
    check_owner(loop);
    teko_check(loop->state == TekoEventLoopStateStopped);

    TekoThread* thread = teko_thread_get_current();
    if(teko_thread_get_signal_callback(thread) == teko_event_loop_signal_callback) {
        teko_thread_set_signal_callback(thread, nullptr, nullptr);
    }

    teko_event_loop_process_timer_queue(loop);
    teko_check(!teko_event_loop_timer_any_active(loop));
    teko_check(waiting_is_empty(loop));

    // Objects still subscribed must not point at released items.
    for(auto& [object, item] : loop->tree) {
        TekoEventLoopLink* link = item->contract->get_link(object);
        TEKO_CRITICAL_ENTER();
        TekoEventLoopItem** slot = link_slot(link, item->event);
        if(*slot == item) *slot = nullptr;
        TEKO_CRITICAL_EXIT();
        delete item;
    }
    loop->tree.clear();
    loop->pending_queue.clear();

    const uint32_t left = ulTaskGenericNotifyValueClear(nullptr, kNotifySlot, 0xFFFFFFFFu);
    xTaskGenericNotifyStateClear(nullptr, kNotifySlot);
    if(left) TEKO_LOG_D(TAG, "Some events were not processed: 0x%lx", (unsigned long)left);

    delete loop;
}

void teko_event_loop_run(TekoEventLoop* loop) {
    check_owner(loop);

    if(loop->tick.callback) {
        loop->tick.prev_time = teko_get_tick();
        loop->tick.skip = 0;
    }
    loop->state = TekoEventLoopStateRunning;

    // A stop of an earlier run dropped the bits raised with it; whatever is still queued is announced again.
    uint32_t left = 0;
    if(!waiting_is_empty(loop)) left |= TekoEventLoopFlagEvent;
    if(loop->timers.queue_head) left |= TekoEventLoopFlagTimer;
    if(!loop->pending_queue.empty()) left |= TekoEventLoopFlagPending;
    TEKO_CRITICAL_ENTER();
    if(loop->custom.events) left |= TekoEventLoopFlagCustom;
    TEKO_CRITICAL_EXIT();
    if(left) teko_event_loop_notify(loop, left);

    for(;;) {
        const uint32_t timer_wait = teko_event_loop_timer_get_wait(loop);
        const uint32_t wait = std::min(timer_wait, tick_wait(loop));

        uint32_t flags = 0;
        if(xTaskGenericNotifyWait(kNotifySlot, 0, TekoEventLoopFlagAll, &flags, wait) == pdTRUE) {
            if(flags & TekoEventLoopFlagStop) {
                loop->state = TekoEventLoopStateStopped;
                return;
            }
            if(flags & TekoEventLoopFlagEvent) dispatch_one_waiting(loop);
            if(flags & TekoEventLoopFlagTimer) teko_event_loop_process_timer_queue(loop);
            if(flags & TekoEventLoopFlagPending) process_pending(loop);
            if(flags & TekoEventLoopFlagCustom) process_custom(loop);
        }

        if(!teko_event_loop_process_expired_timer(loop)) process_tick(loop);
    }
}

void teko_event_loop_stop(TekoEventLoop* loop) {
    teko_check(loop);
    teko_event_loop_notify(loop, TekoEventLoopFlagStop);
}

bool teko_event_loop_signal_callback(uint32_t signal, void* arg, void* context) {
    (void)arg;
    teko_check(context);
    if(signal != 0) return false;
    teko_event_loop_stop(static_cast<TekoEventLoop*>(context));
    return true;
}

void teko_event_loop_subscribe_message_queue(TekoEventLoop* loop, TekoMessageQueue* queue, TekoEventLoopEvent event,
                                             TekoEventLoopEventCallback callback, void* context) {
    subscribe(loop, queue, &teko_message_queue_event_loop_contract, event, callback, context);
}

void teko_event_loop_subscribe_stream_buffer(TekoEventLoop* loop, TekoStreamBuffer* buffer, TekoEventLoopEvent event,
                                             TekoEventLoopEventCallback callback, void* context) {
    subscribe(loop, buffer, &teko_stream_buffer_event_loop_contract, event, callback, context);
}

void teko_event_loop_subscribe_semaphore(TekoEventLoop* loop, TekoSemaphore* semaphore, TekoEventLoopEvent event,
                                         TekoEventLoopEventCallback callback, void* context) {
    subscribe(loop, semaphore, &teko_semaphore_event_loop_contract, event, callback, context);
}

void teko_event_loop_subscribe_event_flag(TekoEventLoop* loop, TekoEventFlag* flag, TekoEventLoopEvent event,
                                          TekoEventLoopEventCallback callback, void* context) {
    subscribe(loop, flag, &teko_event_flag_event_loop_contract, event, callback, context);
}

void teko_event_loop_unsubscribe(TekoEventLoop* loop, TekoEventLoopObject object) {
    check_owner(loop);
    auto found = loop->tree.find(object);
    teko_check(found != loop->tree.end());
    TekoEventLoopItem* item = found->second;

    TekoEventLoopLink* link = item->contract->get_link(object);
    TEKO_CRITICAL_ENTER();
    TekoEventLoopItem** slot = link_slot(link, item->event);
    teko_check(*slot == item);
    *slot = nullptr;
    waiting_remove(loop, item);
    TEKO_CRITICAL_EXIT();
    loop->tree.erase(found);

    if(item == loop->current_item) {
        item->owner = nullptr;
    } else {
        delete item;
    }
}

bool teko_event_loop_is_subscribed(TekoEventLoop* loop, TekoEventLoopObject object) {
    check_owner(loop);
    return loop->tree.find(object) != loop->tree.end();
}

void teko_event_loop_pend_callback(TekoEventLoop* loop, TekoEventLoopPendingCallback callback, void* context) {
    check_owner(loop);
    teko_check(callback);
    loop->pending_queue.push_back({callback, context});
    teko_event_loop_notify(loop, TekoEventLoopFlagPending);
}

void teko_event_loop_set_custom_event_callback(TekoEventLoop* loop, TekoEventLoopCustomCallback callback,
                                               void* context) {
    check_owner(loop);
    teko_check(callback);
    TEKO_CRITICAL_ENTER();
    loop->custom.callback = callback;
    loop->custom.context = context;
    const bool accumulated = loop->custom.events != 0;
    TEKO_CRITICAL_EXIT();
    if(accumulated) teko_event_loop_notify(loop, TekoEventLoopFlagCustom);
}

void teko_event_loop_set_custom_event(TekoEventLoop* loop, uint32_t events) {
    teko_check(loop);
    TEKO_CRITICAL_ENTER();
    loop->custom.events |= events;
    TEKO_CRITICAL_EXIT();
    teko_event_loop_notify(loop, TekoEventLoopFlagCustom);
}

void teko_event_loop_tick_set(TekoEventLoop* loop, uint32_t interval, TekoEventLoopTickCallback callback,
                              void* context) {
    check_owner(loop);
    if(callback) teko_check(interval != 0);
    loop->tick.interval = interval;
    loop->tick.callback = callback;
    loop->tick.callback_context = context;
    loop->tick.prev_time = teko_get_tick();
    loop->tick.skip = 0;
}

void teko_event_loop_tick_skip(TekoEventLoop* loop, uint32_t count) {
    check_owner(loop);
    teko_check(loop->tick.callback);
    teko_check(count < UINT32_MAX / loop->tick.interval);
    loop->tick.skip = count;
}

uint32_t teko_event_loop_tick_get_due(const TekoEventLoop* loop) {
    check_owner(loop);
    return loop->tick.prev_time;
}

} // extern "C"
