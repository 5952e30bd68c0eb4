#pragma once

// Test harness of the simulated board. A test runs its code as a firmware task under a fresh scheduler in
// virtual time, so waits of seconds take microseconds and every run is the same run.
//
//   TEST(Queue, HandsOver) {
//       sim_test::run([] {
//           QueueHandle_t q = ...;
//           sim_test::spawn("Peer", 20, [&] { xQueueSend(q, &v, portMAX_DELAY); });  // runs at once (higher)
//           sim_test::advance_ms(10);                                               // 10 ms pass
//           sim_test::raise_irq(5);                                                 // routine runs now
//           sim_test::run_until_idle();                                             // everyone else settles
//       });
//   }
//
// Virtual time moves only through the firmware (clock reads, kernel calls) and jumps when the CPU idles, so a
// host thread that the firmware waits for (a socket peer, a host library) sees timeouts expire at once: such tests
// run with `.clock = SimClockModeReal`, or wait without a timeout.
//
// Rules: kernel calls are made from tasks (the body and spawned tasks) or, before the scheduler, from the test's
// main thread. A task that runs longer than SIM_STALL_SECONDS (default 20) of host time without a kernel call,
// or a system where every task waits for ever, is reported with its task list and the process exits with
// SIM_EXIT_CODE_STALL (72); a reset request exits with 71, a halt with 70 (see sim_cpu.h).

#include <FreeRTOS.h>
#include <task.h>

#include "sim_cpu.h"
#include "sim_kernel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim_test {

struct Options {
    UBaseType_t priority = 16; /**< priority of the body task */
    const char* name = "Test"; /**< its task name */
    uint32_t stack_words = 1024; /**< its firmware stack, in words */
    uint32_t initial_tick = 0; /**< tick count at scheduler start */
    SimClockMode clock = SimClockModeVirtual;
    uint32_t wait_limit_ms = 10000; /**< a send to a full queue that lasts longer is reported (0: never) */
};

/** Starts a fresh scheduler (idle and timer service included), runs `body` as a task and returns when the body
 * returns; every task still alive is then deleted and the scheduler torn down. */
void run(std::function<void()> body, const Options& options = {});

/** Creates a task whose memory the harness owns until run() returns; the task deletes itself when `body`
 * returns. A task of higher priority than the caller runs before spawn returns. */
TaskHandle_t spawn(const char* name, UBaseType_t priority, std::function<void()> body, uint32_t stack_words = 1024);

/** Installs `routine` for interrupt line `irqn` at controller priority `priority` (0..15, smaller is more
 * urgent; 5 and above may use the kernel's FromISR calls) and enables the line. */
void set_irq(uint32_t irqn, std::function<void()> routine, uint8_t priority = 10);
/** Disables the line and removes its routine. */
void clear_irq(uint32_t irqn);
/** Raises the line; when deliverable, its routine runs before this returns. A task switch follows only when
 * the routine asked for one (portYIELD_FROM_ISR). */
void raise_irq(uint32_t irqn);

/** Every test fails on a report of the kernel's wait checker (a cycle of waits, a send to a full queue longer
 * than the limit, two mutexes taken in opposite orders). A test that means to block names the tasks that may:
 * what they take part in is not reported. */
void allow_blocking(const char* task_name);

struct WaitLink {
    std::string task;
    std::string wait;
    const void* object = nullptr;
    const void* other = nullptr;
    std::string peers;
    std::vector<void*> frames;
};

struct WaitReport {
    SimKernelWaitReportKind kind;
    uint64_t time_ns;
    std::vector<WaitLink> links;
    std::string text;
};

/** While it lives, the wait checker's reports are kept here instead of failing the test (tests of the checker). */
class WaitReports {
  public:
    WaitReports();
    ~WaitReports();
    WaitReports(const WaitReports&) = delete;
    WaitReports& operator=(const WaitReports&) = delete;
    std::vector<WaitReport> all() const;
};

/** Blocks the calling task until no other task is ready (time does not move meanwhile). */
void run_until_idle();
/** Blocks the calling task for exactly `ms` ticks while the rest of the system runs. */
void advance_ms(uint32_t ms);

} // namespace sim_test
