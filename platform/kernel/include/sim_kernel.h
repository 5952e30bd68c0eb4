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

#ifdef __cplusplus
}
#endif
