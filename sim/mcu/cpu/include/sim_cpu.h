#pragma once

// The simulated core of the microcontroller: one clock (virtual or paced to the wall clock), the cycle counter,
// the interrupt masks, the active exception number, the interrupt controller and an event scheduler for the
// device models. Only the hardware layer and the kernel port talk to it.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- process exit codes of the simulated board ---- */
#define SIM_EXIT_CODE_HALT 70 /**< the system halted (crash with halt policy) and nobody can attach */
#define SIM_EXIT_CODE_RESET 71 /**< a reset was requested and no reset handler re-executes the program */
#define SIM_EXIT_CODE_STALL 72 /**< a task ran too long without a kernel call, or nothing can ever wake the CPU */

/* ---- clock ---- */
typedef enum {
    SimClockModeVirtual = 0, /**< time jumps to the next event when the CPU sleeps; runs are repeatable */
    SimClockModeReal = 1, /**< time follows the host's monotonic clock; sleeping waits for it */
} SimClockMode;

/** Selects the mode; call before the scheduler starts. The default is virtual. */
void sim_clock_set_mode(SimClockMode mode);
SimClockMode sim_clock_get_mode(void);
/** Simulated nanoseconds since the board was powered (side-effect free). */
uint64_t sim_clock_now_ns(void);
/** Moves virtual time forward (device events that fall due are fired). Ignored in real mode. */
void sim_clock_advance_ns(uint64_t delta_ns);
/** Cost of one cycle-counter read or kernel call in virtual mode, so spin loops make progress (default 1000). */
void sim_clock_set_quantum_ns(uint32_t quantum_ns);

/* ---- cycle counter (DWT CYCCNT) and core clock ---- */
/** Free-running cycle counter, wrapping at 32 bits. A read costs one quantum of virtual time and is a point at
 * which pending interrupts are taken and the kernel may switch tasks. */
uint32_t sim_cpu_get_cycle_count(void);
/** Restarts the cycle counter from 0. */
void sim_cpu_reset_cycle_count(void);
/** Core clock in Hz: 4 MHz out of reset, 160 MHz after the clock set-up. */
uint32_t sim_cpu_get_core_clock_hz(void);
void sim_cpu_set_core_clock_hz(uint32_t hz);

/* ---- core registers ---- */
/** PRIMASK: when set no configurable interrupt is taken. */
bool sim_cpu_get_primask(void);
void sim_cpu_disable_irq(void);
void sim_cpu_enable_irq(void);
/** BASEPRI as a priority level 0..15: lines of that level or less urgent (numerically greater or equal) are held
 * back; 0 masks nothing. */
uint8_t sim_cpu_get_basepri(void);
void sim_cpu_set_basepri(uint8_t level);
/** Active exception number (IPSR): 0 in thread mode, 16 + n in interrupt n. */
uint32_t sim_cpu_get_ipsr(void);
/** Debug halting control: true when a host debugger traces the process. */
bool sim_cpu_debugger_attached(void);

/* ---- interrupt controller (NVIC) ---- */
#define SIM_NVIC_LINES 132 /**< interrupt lines 0..131 (exception numbers 16..147) */
#define SIM_NVIC_PRIORITY_LEVELS 16

typedef void (*SimVector)(void);
/** Vector table entry of exception `exception_number` (interrupt n is exception n + 16). */
void sim_nvic_set_vector(uint32_t exception_number, SimVector handler);
SimVector sim_nvic_get_vector(uint32_t exception_number);
/** Enabling a pending line does not run its routine here either (same rule as sim_nvic_set_pending). */
void sim_nvic_enable_irq(uint32_t irqn);
void sim_nvic_disable_irq(uint32_t irqn);
bool sim_nvic_is_enabled(uint32_t irqn);
/** Raises a line. Safe from any host thread (device models, host I/O threads) and with a model's own lock held:
 * it never runs a routine itself. A sleeping CPU wakes; a running one takes the line at its next kernel call,
 * cycle-counter read or mask drop (or at once through sim_kernel_take_interrupts). */
void sim_nvic_set_pending(uint32_t irqn);
void sim_nvic_clear_pending(uint32_t irqn);
bool sim_nvic_is_pending(uint32_t irqn);
/** Priority 0..15, smaller is more urgent. */
void sim_nvic_set_priority(uint32_t irqn, uint8_t priority);
uint8_t sim_nvic_get_priority(uint32_t irqn);

/** Runs, on the calling thread, every pending routine that the masks and the current execution priority allow,
 * most urgent first (nesting when a more urgent line is raised inside a routine). Returns true when any ran. Only
 * the thread that holds the CPU may call it; the kernel does so at its calls. */
bool sim_cpu_take_interrupts(void);
/** True when a pending line would be taken now. */
bool sim_cpu_interrupt_deliverable(void);

/** Pends the context-switch request (PendSV); taken by the kernel when the processor returns to thread mode. */
void sim_cpu_set_pendsv(void);
/** Clears and returns the PendSV request. */
bool sim_cpu_take_pendsv(void);

/* ---- sleep ---- */
/** Time (ns) at which the kernel needs the CPU back even without an interrupt; UINT64_MAX for none. */
void sim_cpu_set_wake_deadline(uint64_t deadline_ns);
/** Wait for interrupt: returns when a line is deliverable or the wake deadline is reached. In virtual mode the
 * clock jumps to the next device event or the deadline; in real mode the host clock is awaited. */
void sim_cpu_wfi(void);

/* ---- device events ---- */
typedef void (*SimEventCallback)(void* context);
/** Schedules `callback` at simulated time `at_ns` (ns since power-up). It runs outside firmware context
 * (SimContextDevice) and may only change model state and raise lines. Events of the same time run in the order
 * they were scheduled. Returns an id for sim_event_cancel (never 0). */
uint64_t sim_event_schedule_at(uint64_t at_ns, SimEventCallback callback, void* context);
uint64_t sim_event_schedule_in(uint64_t delay_ns, SimEventCallback callback, void* context);
/** Whether an event can change nothing anybody would see before the CPU next runs (a pin edge on a masked line).
 * Called with the core's lock held: it may take no lock, so it reads what the model keeps in atomics. */
typedef bool (*SimEventQuiet)(void* context);
/** An event that, in real time, a sleeping CPU does not wake the host for while `quiet(context)` holds when it
 * goes to sleep: it fires when the host next wakes, late, before the CPU runs. Virtual time fires it on time. */
uint64_t sim_event_schedule_quiet_in(uint64_t delay_ns, SimEventCallback callback, void* context, SimEventQuiet quiet);
/** Cancels a scheduled event; false when it already ran or is unknown. */
bool sim_event_cancel(uint64_t id);
/** For an event callback: while the CPU sleeps with no line to take, nothing runs or reads the clock before the
 * next other event or the wake deadline, whose time this returns. Events the callback would chain before then
 * would each fire at its own time (in real time as near as the host allows) with nothing between them, so a
 * model may do their work at once. 0 when the CPU is awake (a clock reading between two events could make the
 * second late) or a line waits to be taken. */
uint64_t sim_event_quiet_until_ns(void);

/** Equally spaced steps for a model that works out what each step did only when someone looks (the bytes of a
 * serial line). Each step is scheduled when the one before it fires, `period_ns` later, as an event that schedules
 * itself again would be, so the steps fire at the same times as such events (late when the clock stepped past one);
 * but no model code runs at a step except at the wake step. The core writes the fields while the run is on. */
typedef struct {
    uint64_t period_ns;
    uint64_t steps; /**< steps of the run */
    uint64_t fired; /**< steps fired so far */
    uint64_t last_ns; /**< when the last step fired */
    uint64_t next_ns; /**< when the pending step is due */
    uint64_t wake; /**< the step (counted from 1) whose firing calls `callback` as a device event; 0 for none */
    SimEventCallback callback;
    void* context;
    uint64_t event; /**< the pending step's event; 0 once the run is over */
} SimEventRun;

/** Starts a run whose first step fires `first_in_ns` from now. */
void sim_event_run_start(SimEventRun* run, uint64_t first_in_ns, uint64_t period_ns, uint64_t steps, uint64_t wake,
                         SimEventCallback callback, void* context);
/** Steps fired so far; `last_ns` (may be null) gets the time the last one fired. */
uint64_t sim_event_run_fired(const SimEventRun* run, uint64_t* last_ns);
/** Ends the run; returns when its pending step was due, 0 when none was pending. */
uint64_t sim_event_run_stop(SimEventRun* run);

/* ---- hooks for the kernel port ---- */
/** Called on the CPU thread when a mask drops in thread mode, at cycle-counter reads, and after routines ran:
 * the kernel takes pending interrupts and switches tasks there. */
void sim_cpu_set_preemption_hook(void (*hook)(void));
/** Called when nothing can ever wake a sleeping CPU in virtual mode (no event, no deadline), before the process
 * stops with SIM_EXIT_CODE_STALL; the kernel lists its tasks there. */
void sim_cpu_set_stall_hook(void (*hook)(const char* reason));
/** Seconds of host time after which a stall is reported (default 20, environment SIM_STALL_SECONDS). */
uint32_t sim_cpu_get_stall_seconds(void);
/** Reports a stall through the stall hook and stops the process with SIM_EXIT_CODE_STALL. */
__attribute__((noreturn)) void sim_cpu_stall(const char* reason);

/* ---- faults, reset and halt ---- */
typedef enum {
    SimFaultHard = 3,
    SimFaultMemManage = 4,
    SimFaultBus = 5,
    SimFaultUsage = 6,
} SimFault;

/** Receives host signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised while firmware code runs (a task, a routine, or
 * firmware main). It runs with the exception number of the fault set and must not return. */
typedef void (*SimFaultHandler)(SimFault fault, int signal_number, void* fault_address);
void sim_cpu_set_fault_handler(SimFaultHandler handler);
/** Gives the calling thread `size` bytes of memory that outlives it as its alternate signal stack, so that a stack
 * overflow still reaches the fault handler. */
void sim_cpu_prepare_thread_for_faults(void* memory, size_t size);
/** Gives the calling thread `size` bytes at `memory` (which outlive it) for the host's own work done on it:
 * device events, interrupt routines and the kernel's idle work run there, so the thread's own stack holds only
 * what its task used, as on the device, where routines run on the main stack and models are hardware. */
void sim_cpu_set_host_work_stack(void* memory, size_t size);
/** Runs `function(argument)` on the calling thread's host work stack (directly when it has none, is already on
 * it, or under AddressSanitizer, which watches one stack per thread). */
void sim_cpu_run_on_host_stack(void (*function)(void*), void* argument);

/** The reset line. The default handler exits with SIM_EXIT_CODE_RESET; the simulator installs one that
 * re-executes the program, tests may install their own. */
void sim_cpu_set_reset_handler(void (*handler)(void));
__attribute__((noreturn)) void sim_cpu_reset(void);
/** Halt after a crash: with `interactive` set (simulator on a terminal) the process waits for a debugger;
 * otherwise it exits with SIM_EXIT_CODE_HALT. */
void sim_cpu_set_interactive(bool interactive);
__attribute__((noreturn)) void sim_cpu_halt(void);
/** Whether the board halted and waits for a debugger: it runs nothing any more. */
bool sim_cpu_halted(void);

/** Runs as the board leaves through a reset or a halt, before anything else: the simulator delivers what the
 * wires still carry, which the device's own output would finish sending. */
void sim_cpu_set_power_off_hook(void (*hook)(void));

/** Stops a debugger on a breakpoint when one is attached. */
void sim_cpu_breakpoint(void);

#ifdef __cplusplus
}

#include <type_traits>

/** sim_cpu_run_on_host_stack for a callable; a model reached through its registers runs the chips behind it so. */
template <typename Work> void sim_cpu_on_host_stack(Work&& work) {
    sim_cpu_run_on_host_stack([](void* callable) { (*static_cast<std::remove_reference_t<Work>*>(callable))(); },
                              &work);
}
#endif
