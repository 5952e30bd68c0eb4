#pragma once

// Simulator-only controls of the kernel, for the simulator program and the test harness. Firmware code never
// calls these.

#include "FreeRTOS.h"
#include "task.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Tick count at scheduler start (call before vTaskStartScheduler); lets tests cross the 32-bit wrap. */
void sim_kernel_set_initial_tick(uint32_t tick);
/** Ticks since the scheduler started, never wrapping. */
uint64_t sim_kernel_get_tick64(void);
/** Blocks the calling task until no task but idle is ready (before virtual time would move on). */
void sim_kernel_wait_until_idle(void);
/** Takes the pending interrupt lines now, on the calling task or on the main thread before the scheduler. A task
 * switch follows only when a routine requested it (portYIELD_FROM_ISR). */
void sim_kernel_take_interrupts(void);
/** Host CPU that all task threads share: a CPU number, or -1 for no pinning. Default: environment
 * SIM_CPU_AFFINITY ("none" or a number), else the CPU the process first created a task on. */
void sim_kernel_set_cpu_affinity(int cpu);
/** Smallest host stack (bytes) of the tasks created from now on (default 512 KiB; the host stack is also at
 * least 16 times the firmware stack). Code that runs host-sized work on a task, such as a script engine, raises
 * it before creating that task. */
void sim_kernel_set_min_host_stack(size_t bytes);
/** Writes one line per task (name, state, priority, what it waits for) to standard error. */
void sim_kernel_print_tasks(void);
/** Faults injected into a task (the simulator's console, tests). */
typedef enum {
    SimKernelFaultCrash = 1,
    SimKernelFaultHang = 2,
} SimKernelFault;
/** Runs on the task's own thread, in task context, when an injected fault reaches it; it must not return. */
typedef void (*SimKernelFaultHandler)(SimKernelFault fault);
void sim_kernel_set_fault_handler(SimKernelFaultHandler handler);
/** The named task runs the fault handler as soon as it holds the CPU where it could switch (outside critical
 * sections and routines); a blocked or suspended task is woken for it and never returns from its wait. False
 * when no live task has that name, for the idle task, or without a handler. Safe from any host thread. */
bool sim_kernel_inject_fault(const char* task_name, SimKernelFault fault);
/** Calls `visit` with each live task's name and state ("running", "ready", "blocked", "suspended"), in creation
 * order, from any host thread; `visit` must not call the kernel. */
void sim_kernel_for_each_task(void (*visit)(const char* name, const char* state, void* context), void* context);
/** True on a host thread that carries a firmware task. */
bool sim_kernel_is_task_thread(void);

/* The wait checker. The kernel follows who waits for whom: a task waiting for a mutex waits for its holder, one
 * sending to a full queue for the tasks that received from it before, one waiting to receive (a queue, a
 * semaphore, an event group, a notification) for the tasks that sent, gave, set or notified before; one waiting
 * for a completion flag that nobody has set before waits for the receivers of the queue it sent its request to.
 * It reports, once each: a wait without limit that closes a cycle of waits without limit, each for a mutex, on a
 * full queue or for such an answer (a task waiting for work may be served by a task not seen yet); a send to a full
 * queue that has lasted longer than the limit (over retries with a timeout too); two tasks taking the same two mutexes
 * in opposite orders, deadlock or not. */
typedef enum {
    SimKernelWaitCycle = 1,
    SimKernelWaitTooLong = 2,
    SimKernelWaitLockOrder = 3,
} SimKernelWaitReportKind;

typedef struct {
    const char* task; /**< the waiting task; lock order: the task that took `object`, then `other` */
    const char* wait; /**< "mutex", "queue send", "queue receive", "semaphore", "event group", "notification" */
    const void* object; /**< the object waited on (a notification: the task's handle); lock order: the one held */
    const void* other; /**< lock order: the mutex taken while `object` was held; else null */
    const char* peers; /**< whom the task waits for: the holder, or the tasks seen at the other end, quoted */
    void* const* frames; /**< the call site, innermost first, from the return address of the kernel call on */
    size_t frame_count;
} SimKernelWaitLink;

typedef struct {
    SimKernelWaitReportKind kind;
    uint64_t time_ns; /**< simulated time of the report */
    const SimKernelWaitLink* links; /**< a cycle from the wait that closed it; the long wait; the two orders */
    size_t link_count;
    const char* text; /**< the report as printed, each line ending in a newline */
} SimKernelWaitReport;

/** Receives the reports, in host context with the kernel locked (it must not call the kernel); null restores the
 * default, which writes the text to standard error. Returns the hook it replaces. Safe from any host thread. */
typedef void (*SimKernelWaitReportHook)(const SimKernelWaitReport* report);
SimKernelWaitReportHook sim_kernel_set_wait_report_hook(SimKernelWaitReportHook hook);
/** Tasks of this name may wait for ever: what they take part in is not reported (for the life of the process). */
void sim_kernel_wait_check_allow(const char* task_name);
/** Simulated milliseconds after which a send to a full queue is reported (default 10000; 0: never). */
void sim_kernel_set_wait_limit_ms(uint32_t ms);
uint32_t sim_kernel_get_wait_limit_ms(void);

#ifdef __cplusplus
}
#endif
