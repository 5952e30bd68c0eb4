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
/** Blocks the running task on `wait_list` (may be null) for at most `ticks`; true when woken by an event. */
bool block_current(Lock& lock, List* wait_list, TickType_t ticks, const char* what);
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

// Timer service (timers.cpp).
void timers_create_service_task();
void timers_reset();
TaskHandle_t timers_task_handle();

} // namespace kernel
