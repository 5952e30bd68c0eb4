#pragma once

// Kernel state shared by the task, queue, event-group, stream-buffer and timer files. One lock (the CPU lock)
// guards all of it; firmware code itself runs without it, one task at a time (the token).

#include "FreeRTOS.h"
#include "task.h"

#include "sim_cpu_internal.hpp"

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <pthread.h>

namespace kernel {

using sim_cpu::Lock;

struct Tcb;

struct ListNode {
    ListNode* prev = this;
    ListNode* next = this;
    Tcb* owner = nullptr;
    uint64_t key = 0;
    bool linked() const { return next != this; }
    void unlink() {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
};

// Circular intrusive list with a sentinel.
struct List {
    ListNode head;
    bool empty() const { return head.next == &head; }
    ListNode* first() { return empty() ? nullptr : head.next; }
    void insert_before(ListNode* position, ListNode* node) {
        node->next = position;
        node->prev = position->prev;
        position->prev->next = node;
        position->prev = node;
    }
    void push_back(ListNode* node) { insert_before(&head, node); }
    void push_front(ListNode* node) { insert_before(head.next, node); }
    // Ascending by key; equal keys keep their arrival order.
    void insert_sorted(ListNode* node) {
        ListNode* position = head.next;
        while(position != &head && position->key <= node->key) position = position->next;
        insert_before(position, node);
    }
};

enum class TaskState { Ready, Running, Blocked, Suspended, Deleted };

enum NotifyState : uint8_t { NotifyIdle = 0, NotifyWaiting = 1, NotifyReceived = 2 };

// ---- what the wait checker knows of a wait (wait_check.cpp) ----

enum class WaitKind : uint8_t {
    None, // a delay, idleness, a stream buffer: waits the checker does not follow
    Mutex,
    QueueSend, // on a full queue
    QueueReceive,
    SemaphoreTake,
    Notification,
    EventGroup,
};

// The tasks seen at one end of an object (the senders of a queue, the setters of an event group), by task
// number: whom a task waiting at the other end waits for.
struct WaitPeers {
    static constexpr int kSize = 3;
    uint32_t task[kSize] = {};
    uint8_t count = 0;
    bool anyone = false; // an interrupt, a host thread or more tasks than fit: the waiter may be served by anyone
    void note(const Tcb* who);
};

struct WaitInfo {
    WaitKind kind = WaitKind::None;
    const void* object = nullptr;
    const WaitPeers* peers = nullptr; // whom the task waits for, unless it waits for a mutex's
    const uint32_t* holder = nullptr; // number of the mutex's holder (0: none)
    void* caller = nullptr; // return address of the kernel call
    uint8_t index = 0; // notification slot
    WaitPeers request; // the receivers of the request sent just before, when there was one
};

struct HeldMutex {
    const void* mutex;
    uint32_t id;
};

struct Tcb {
    ListNode state_node; // ready, delayed or suspended list
    ListNode event_node; // wait list of a kernel object
    ListNode all_node; // every live task
    StaticTask_t* record = nullptr;
    char name[configMAX_TASK_NAME_LEN] = {};
    UBaseType_t priority = 0;
    UBaseType_t base_priority = 0;
    UBaseType_t mutexes_held = 0;
    UBaseType_t number = 0;
    TaskState state = TaskState::Ready;
    bool timed_out = false;
    bool delete_requested = false;
    uint8_t injected_fault = 0; // SimKernelFault waiting for the task to run
    bool dynamic = false; // record and stack came from pvPortMalloc
    const char* waiting_for = nullptr; // what the task is blocked on, for the stall report

    // The wait checker's view: the current wait, the send that may have lasted over several waits, the mutexes
    // held in the order taken, and who notified the task before.
    WaitInfo wait;
    bool wait_forever = false;
    bool wait_answer = false; // on a completion flag of its own, for the receivers of the queue sent to last
    const void* send_object = nullptr;
    uint64_t send_since_tick = 0;
    bool send_reported = false;
    ListNode watch_node; // in the kernel's list of sends watched for their length, key = tick of the report
    static constexpr int kHeldSize = 8;
    HeldMutex held[kHeldSize] = {};
    uint8_t held_count = 0;
    WaitPeers notifiers[configTASK_NOTIFICATION_ARRAY_ENTRIES];
    // The receivers of the queue the task has just sent an item to: whom its next wait waits for when it is on
    // a completion flag that nobody has set before (a request, then its flag, made fresh for each call).
    WaitPeers sent_to;
    WaitPeers answer_from; // those of the wait for an answer now

    uint32_t notify_value[configTASK_NOTIFICATION_ARRAY_ENTRIES] = {};
    uint8_t notify_state[configTASK_NOTIFICATION_ARRAY_ENTRIES] = {};
    int notify_wait_index = -1;
    void* tls[configNUM_THREAD_LOCAL_STORAGE_POINTERS] = {};

    // Event-group wait of this task.
    uint32_t wait_bits = 0;
    bool wait_all = false;
    bool wait_clear = false;
    uint32_t wait_result = 0;

    StackType_t* stack = nullptr;
    uint32_t stack_depth = 0;

    uint32_t run_time = 0;
    uint32_t switched_in_at = 0;
    uint64_t slice_tick = 0;

    TaskFunction_t function = nullptr;
    void* argument = nullptr;

    pthread_t thread{};
    void* host_stack = nullptr;
    size_t host_stack_size = 0;
    uintptr_t host_stack_top = 0; // stack pointer when the thread began, for the high-water model
    void* work_stack = nullptr; // the simulator's own work on this thread (events, routines, idle's work)
    int creator_cpu = -1; // the host CPU the creating thread was pinned to, which the thread inherits
    // The thread's own wake-up word (a futex): a switch costs the host one wake and one wait, and the woken
    // thread finds the lock free. 0: nothing, 1: signalled, 2: the thread sleeps on it.
    std::atomic<uint32_t> wake_word{0};
    std::jmp_buf exit_jump;
};

// ---- used across the kernel's files (lock held unless said otherwise) ----
Lock lock_kernel();
/** Entry of a task-level call: checks the caller and charges time. */
void enter_task_api(Lock& lock);
/** Entry of an interrupt-safe call. */
void enter_isr_api(Lock& lock);
/** End of a task-level call: timeouts, interrupts, preemption. */
void checkpoint(Lock& lock);
/** Blocks the running task on `wait_list` (may be null) for at most `ticks`; true when woken by an event. `info`
 * tells the wait checker what the task waits for. */
bool block_current(Lock& lock, List* wait_list, TickType_t ticks, const char* what, const WaitInfo& info = {});
/** Ends a wait (event or timeout); returns the task. */
void wake_task(Tcb* task);
/** Wakes the most urgent waiter of the list (null when none). */
Tcb* wake_first(List& wait_list);
/** True when `task` outranks the running task (a FromISR caller must yield). */
bool outranks_current(const Tcb* task);
void set_effective_priority(Tcb* task, UBaseType_t priority);
Tcb* current_task();
Tcb* tcb_of(TaskHandle_t handle);
TaskHandle_t handle_of(Tcb* task);
uint64_t tick64();
uint64_t tick_to_ns(uint64_t tick);
uint32_t tick_offset();
bool scheduler_running();
bool in_interrupt();
/** The task a task-level call acts for: null in an interrupt, before the scheduler or on another thread. */
Tcb* acting_task();
/** The live task with this number, or null. */
Tcb* task_by_number(uint32_t number);
/** Sends whose length the wait checker watches, by the tick of their report. */
List& watched_sends();
/** Unlocks and stops the system with the kernel assertion. */
[[noreturn]] void fatal(Lock& lock, const char* message);

struct Deadline {
    uint64_t until;
    explicit Deadline(TickType_t ticks) : until(ticks == portMAX_DELAY ? UINT64_MAX : tick64() + ticks) {}
    TickType_t remaining() const {
        if(until == UINT64_MAX) return portMAX_DELAY;
        uint64_t now = tick64();
        return until > now ? TickType_t(until - now) : 0;
    }
};

inline void WaitPeers::note(const Tcb* who) {
    if(anyone) return;
    if(!who) {
        anyone = true;
        return;
    }
    for(int i = 0; i < count; i++) {
        if(task[i] == who->number) return;
    }
    if(count < kSize) {
        task[count++] = uint32_t(who->number);
    } else {
        anyone = true;
    }
}

/** At a wait call, blocking or not: the receivers of the request sent just before, which no later wait sees. */
inline WaitPeers take_request(Tcb* self) {
    WaitPeers request;
    if(self) {
        request = self->sent_to;
        self->sent_to = WaitPeers{};
    }
    return request;
}

// Wait checker (wait_check.cpp), lock held.
/** Before the running task blocks: what it waits for; reports a cycle it closes. */
void wait_check_block(Lock& lock, Tcb* self, const WaitInfo& info, TickType_t ticks);
/** The running task's wait has ended. */
void wait_check_unblock(Tcb* self);
/** A send of the running task went through (or was given up for good). */
inline void wait_check_sent(Tcb* self, const void* object) {
    if(self && self->send_object == object) self->send_object = nullptr;
}
/** Reports the watched sends due by `now`. */
void wait_check_overdue(uint64_t now);
/** The running task took a mutex; `blocking`: it was ready to wait for it; `caller`: the kernel call's return
 * address. */
void wait_check_mutex_taken(Tcb* self, const void* mutex, uint32_t id, bool blocking, void* caller);
void wait_check_mutex_given(Tcb* self, const void* mutex);
/** A fresh mutex identity, never given before. */
uint32_t wait_check_new_mutex_id();
void wait_check_mutex_deleted(uint32_t id);
/** The task's wait ends without the task running again (suspended, deleted, the scheduler ends). */
void wait_check_abandon(Tcb* task);
void wait_check_reset();

// Timer service (timers.cpp).
void timers_create_service_task();
void timers_reset();
TaskHandle_t timers_task_handle();

} // namespace kernel
