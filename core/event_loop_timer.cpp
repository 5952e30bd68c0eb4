#include "core/event_loop_timer.h"
#include "event_loop_i.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/kernel.h"

typedef enum : uint8_t {
    TekoEventLoopTimerRequestNone = 0,
    TekoEventLoopTimerRequestStart = 1,
    TekoEventLoopTimerRequestStop = 2,
    TekoEventLoopTimerRequestFree = 3,
} TekoEventLoopTimerRequest;

struct TekoEventLoopTimer {
    TekoEventLoop* owner;
    TekoEventLoopTimerCallback callback;
    void* context;
    uint32_t interval;
    uint32_t start_time;
    uint32_t next_interval;
    TekoEventLoopTimer* list_prev;
    TekoEventLoopTimer* list_next;
    TekoEventLoopTimer* queue_prev;
    TekoEventLoopTimer* queue_next;
    TekoEventLoopTimerRequest request;
    bool active;
    bool periodic;
};

namespace {

void check_owner(const TekoEventLoopTimer* timer) {
    teko_check(timer);
    teko_check(!teko_kernel_is_irq_or_masked());
    teko_check(teko_thread_get_current_id() == teko_event_loop_get_thread_id(timer->owner));
}

uint32_t remaining(const TekoEventLoopTimer* timer, uint32_t now) {
    const uint32_t elapsed = now - timer->start_time;
    return elapsed < timer->interval ? timer->interval - elapsed : 0;
}

void list_remove(TekoEventLoopTimerSet* set, TekoEventLoopTimer* timer) {
    if(timer->list_prev) {
        timer->list_prev->list_next = timer->list_next;
    } else {
        set->list_head = timer->list_next;
    }
    if(timer->list_next) {
        timer->list_next->list_prev = timer->list_prev;
    } else {
        set->list_tail = timer->list_prev;
    }
    timer->list_prev = timer->list_next = nullptr;
}

// Behind every timer due no later, so timers due together fire in the order they were inserted.
void list_insert(TekoEventLoopTimerSet* set, TekoEventLoopTimer* timer) {
    TEKO_CRITICAL_ENTER();
    const uint32_t now = teko_get_tick();
    const uint32_t due = remaining(timer, now);
    TekoEventLoopTimer* after = set->list_tail;
    while(after && remaining(after, now) > due) after = after->list_prev;
    timer->list_prev = after;
    timer->list_next = after ? after->list_next : set->list_head;
    if(timer->list_next) {
        timer->list_next->list_prev = timer;
    } else {
        set->list_tail = timer;
    }
    if(after) {
        after->list_next = timer;
    } else {
        set->list_head = timer;
    }
    TEKO_CRITICAL_EXIT();
}

void queue_remove(TekoEventLoopTimerSet* set, TekoEventLoopTimer* timer) {
    if(timer->queue_prev) {
        timer->queue_prev->queue_next = timer->queue_next;
    } else {
        set->queue_head = timer->queue_next;
    }
    if(timer->queue_next) {
        timer->queue_next->queue_prev = timer->queue_prev;
    } else {
        set->queue_tail = timer->queue_prev;
    }
    timer->queue_prev = timer->queue_next = nullptr;
}

void queue_append(TekoEventLoopTimerSet* set, TekoEventLoopTimer* timer) {
    timer->queue_prev = set->queue_tail;
    timer->queue_next = nullptr;
    if(set->queue_tail) {
        set->queue_tail->queue_next = timer;
    } else {
        set->queue_head = timer;
    }
    set->queue_tail = timer;
}

void request(TekoEventLoopTimer* timer, TekoEventLoopTimerRequest what) {
    TekoEventLoopTimerSet* set = teko_event_loop_get_timer_set(timer->owner);
    if(timer->request != TekoEventLoopTimerRequestNone) {
        teko_check(timer->request != TekoEventLoopTimerRequestFree, "Timer is being freed");
        queue_remove(set, timer);
    }
    timer->request = what;
    queue_append(set, timer);
    teko_event_loop_notify(timer->owner, TekoEventLoopFlagTimer);
}

} // namespace

extern "C" {

TekoEventLoopTimer* teko_event_loop_timer_alloc(TekoEventLoop* loop, TekoEventLoopTimerCallback callback,
                                                TekoEventLoopTimerType type, void* context) {
    teko_check(loop);
    teko_check(!teko_kernel_is_irq_or_masked());
    teko_check(teko_thread_get_current_id() == teko_event_loop_get_thread_id(loop));
    teko_check(callback);
    teko_check(type <= TekoEventLoopTimerTypePeriodic);

    auto* timer = new TekoEventLoopTimer{};
    timer->owner = loop;
    timer->callback = callback;
    timer->context = context;
    timer->periodic = type == TekoEventLoopTimerTypePeriodic;
    return timer;
}

void teko_event_loop_timer_free(TekoEventLoopTimer* timer) {
    check_owner(timer);
    request(timer, TekoEventLoopTimerRequestFree);
}

void teko_event_loop_timer_start(TekoEventLoopTimer* timer, uint32_t interval) {
    check_owner(timer);
    // A period of zero would leave no period boundary to advance to.
    if(timer->periodic) teko_check(interval != 0);
    timer->next_interval = interval;
    request(timer, TekoEventLoopTimerRequestStart);
}

void teko_event_loop_timer_restart(TekoEventLoopTimer* timer) {
    check_owner(timer);
    teko_event_loop_timer_start(timer, timer->interval);
}

void teko_event_loop_timer_stop(TekoEventLoopTimer* timer) {
    check_owner(timer);
    request(timer, TekoEventLoopTimerRequestStop);
}

uint32_t teko_event_loop_timer_get_remaining_time(const TekoEventLoopTimer* timer) {
    check_owner(timer);
    return remaining(timer, teko_get_tick());
}

uint32_t teko_event_loop_timer_get_interval(const TekoEventLoopTimer* timer) {
    check_owner(timer);
    return timer->interval;
}

bool teko_event_loop_timer_is_running(const TekoEventLoopTimer* timer) {
    check_owner(timer);
    return timer->active;
}

uint32_t teko_event_loop_timer_get_wait(TekoEventLoop* loop) {
    TekoEventLoopTimerSet* set = teko_event_loop_get_timer_set(loop);
    if(set->list_head == nullptr) return TekoWaitForever;
    return remaining(set->list_head, teko_get_tick());
}

void teko_event_loop_process_timer_queue(TekoEventLoop* loop) {
    TekoEventLoopTimerSet* set = teko_event_loop_get_timer_set(loop);
    while(TekoEventLoopTimer* timer = set->queue_head) {
        queue_remove(set, timer);
        if(timer->active) list_remove(set, timer);
        switch(timer->request) {
        case TekoEventLoopTimerRequestStart:
            timer->active = true;
            timer->interval = timer->next_interval;
            timer->start_time = teko_get_tick();
            timer->request = TekoEventLoopTimerRequestNone;
            list_insert(set, timer);
            break;
        case TekoEventLoopTimerRequestStop:
            timer->active = false;
            timer->request = TekoEventLoopTimerRequestNone;
            break;
        case TekoEventLoopTimerRequestFree:
            delete timer;
            break;
        default:
            teko_crash();
        }
    }
}

bool teko_event_loop_process_expired_timer(TekoEventLoop* loop) {
    TekoEventLoopTimerSet* set = teko_event_loop_get_timer_set(loop);
    TekoEventLoopTimer* timer = set->list_head;
    if(timer == nullptr) return false;
    const uint32_t now = teko_get_tick();
    const uint32_t elapsed = now - timer->start_time;
    if(elapsed < timer->interval) return false;
    // A queued request decides what the timer does next: a Start from a callback that held the loop past this
    // expiry times it anew, it must not fire for the run it replaces.
    if(timer->request != TekoEventLoopTimerRequestNone) return false;

    list_remove(set, timer);
    if(timer->periodic) {
        // The last period boundary not after now: missed periods are skipped, not fired one by one.
        timer->start_time += timer->interval * (elapsed / timer->interval);
        list_insert(set, timer);
    } else {
        timer->active = false;
    }
    // The callback may queue any request for this timer, a free included: it is not touched afterwards.
    timer->callback(timer->context);
    return true;
}

bool teko_event_loop_timer_any_active(TekoEventLoop* loop) {
    return teko_event_loop_get_timer_set(loop)->list_head != nullptr;
}

} // extern "C"
