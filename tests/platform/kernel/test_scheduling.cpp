// Scheduling rules of the simulated uniprocessor: who runs when, and how time moves.

#include "sim_cpu.h"
#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <queue.h>
#include <semphr.h>
#include <task.h>
#include <timers.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// Init has priority 4. Service at 16 preempts it inside the creating call, while Lower at 2 and
// Peer at 4 merely become ready. Once Init steps aside, Peer runs before Lower although it was
// created later: priority decides, not creation order.
TEST(KernelScheduling, CreatingAMoreUrgentTaskRunsItBeforeCreateReturns) {
    Trace trace;
    sim_test::run(
        [&] {
            sim_test::spawn("Service", 16, [&] { trace.push_back("service"); });
            trace.push_back("init after service");
            sim_test::spawn("Lower", 2, [&] { trace.push_back("lower"); });
            trace.push_back("init after lower");
            sim_test::spawn("Peer", 4, [&] { trace.push_back("peer"); });
            trace.push_back("init after peer");
            sim_test::run_until_idle();
        },
        {.priority = 4, .name = "Init"});
    EXPECT_EQ(trace, (Trace{"service", "init after service", "init after lower", "init after peer", "peer", "lower"}));
}

// The body runs at its default priority, which lies between 12 and 17 here. Raising Low from 10 to
// 17 therefore runs it inside vTaskPrioritySet, and dropping the body to 11 hands the CPU to Other
// at 12 before that call returns, so "back" comes last.
TEST(KernelScheduling, PriorityChangesPreemptAtOnce) {
    Trace trace;
    sim_test::run([&] {
        TaskHandle_t low = sim_test::spawn("Low", 10, [&] { trace.push_back("low runs"); });
        trace.push_back("raise low");
        vTaskPrioritySet(low, 17);
        trace.push_back("lower self");
        TaskHandle_t other = sim_test::spawn("Other", 12, [&] { trace.push_back("other runs"); });
        (void)other;
        vTaskPrioritySet(nullptr, 11);
        trace.push_back("back");
        EXPECT_EQ(uxTaskPriorityGet(nullptr), 11u);
    });
    EXPECT_EQ(trace, (Trace{"raise low", "low runs", "lower self", "other runs", "back"}));
}

struct TimeoutCase {
    const char* name;
    // In ticks. One tick is one millisecond in these tests, so timeout, send_after_ms and
    // expected_elapsed can be compared directly.
    TickType_t timeout;
    uint32_t send_after_ms; // 0: nobody sends
    BaseType_t expected;
    uint64_t expected_elapsed;
};

// gtest finds this overload by argument-dependent lookup, so a failing case is shown by its name
// instead of a dump of the struct's bytes.
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelTimeouts : public testing::TestWithParam<TimeoutCase> {};

TEST_P(KernelTimeouts, QueueReceiveWaitsAsLongAsAsked) {
    const TimeoutCase& c = GetParam();
    sim_test::run([&] {
        StaticQueue_t record;
        uint32_t storage[1];
        QueueHandle_t queue = xQueueCreateStatic(1, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &record);
        if(c.send_after_ms) {
            // Priority 8 is below the body's, so Sender first runs when the body blocks in
            // xQueueReceive. Its delay then starts at the same tick as the wait, which is why the
            // receive in the 10 ms case takes exactly 10 ticks. With a zero timeout the body never
            // blocks there.
            sim_test::spawn("Sender", 8, [&] {
                vTaskDelay(c.send_after_ms);
                uint32_t value = 7;
                xQueueSend(queue, &value, 0);
            });
        }
        uint64_t start = sim_kernel_get_tick64();
        uint32_t value = 0;
        EXPECT_EQ(xQueueReceive(queue, &value, c.timeout), c.expected);
        EXPECT_EQ(sim_kernel_get_tick64() - start, c.expected_elapsed);
        if(c.expected == pdPASS) {
            EXPECT_EQ(value, 7u);
        }
    });
}

// The name becomes the suffix of the gtest case, so it must be unique and made of letters and
// digits. The last row waits 30000 ticks with portMAX_DELAY to show that this value is no ordinary
// short limit.
INSTANTIATE_TEST_SUITE_P(Table, KernelTimeouts,
                         testing::Values(TimeoutCase{"ZeroFailsAtOnce", 0, 0, errQUEUE_EMPTY, 0},
                                         TimeoutCase{"NExpiresAfterN", 25, 0, errQUEUE_EMPTY, 25},
                                         TimeoutCase{"NServedBeforeExpiry", 25, 10, pdPASS, 10},
                                         TimeoutCase{"ForeverWaitsForTheSender", portMAX_DELAY, 30000, pdPASS, 30000}),
                         [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

// The first delay takes 1 tick, then three periods of 10 follow, hence 1 + 3 * 10 = 31. The three
// ticks of work in each round must vanish inside the period; a plain delay of 10 would give 13 per
// round and end at 40.
TEST(KernelScheduling, DelayWakesOnTheTickAndDelayUntilKeepsThePeriod) {
    sim_test::run([] {
        TickType_t start = xTaskGetTickCount();
        vTaskDelay(1);
        EXPECT_EQ(xTaskGetTickCount() - start, 1u);
        TickType_t wake = xTaskGetTickCount();
        for(int i = 0; i < 3; i++) {
            vTaskDelay(3); // work that takes part of the period
            // The call itself moves wake on by 10, counting from the previous wake time and not
            // from now. That is why the tick count is compared with wake afterwards: waking even
            // one tick late would show.
            xTaskDelayUntil(&wake, 10);
            EXPECT_EQ(xTaskGetTickCount(), wake);
        }
        EXPECT_EQ(wake - start, 31u);
    });
}

// The count starts 16 ticks before the 32-bit wrap. 0xFFFFFFF0 + 0x20 leaves 0x10 after the wrap,
// and the 5-tick receive timeout then ends at 0x15. A wake time compared without regard to the
// wrap would end the delay at once or far too late.
TEST(KernelScheduling, TickCountWrapsAndDelaysCrossTheWrap) {
    sim_test::run(
        [] {
            EXPECT_EQ(xTaskGetTickCount(), 0xFFFFFFF0u);
            vTaskDelay(0x20);
            EXPECT_EQ(xTaskGetTickCount(), 0x10u);
            StaticQueue_t record;
            uint8_t storage[4];
            QueueHandle_t queue = xQueueCreateStatic(1, 4, storage, &record);
            uint32_t value;
            EXPECT_EQ(xQueueReceive(queue, &value, 5), errQUEUE_EMPTY);
            EXPECT_EQ(xTaskGetTickCount(), 0x15u);
        },
        {.initial_tick = 0xFFFFFFF0u});
}

// A and B sit below the body, so both are ready before either starts, when the body waits in
// advance_ms. Each logs once per turn and then burns the rest of its tick; six turns are needed
// and 20 ms leaves room for them.
TEST(KernelScheduling, EqualPrioritiesShareTheCpuOnEveryTick) {
    Trace trace;
    sim_test::run([&] {
        for(const char* name : {"A", "B"}) {
            sim_test::spawn(name, 10, [&trace, name] {
                for(int i = 0; i < 3; i++) {
                    trace.push_back(name);
                    TickType_t start = xTaskGetTickCount();
                    // The loop never blocks or yields, so only the tick can take the CPU away. It
                    // also needs time to go on while a task does nothing but read the tick count;
                    // otherwise it would spin forever.
                    while(xTaskGetTickCount() == start) {
                    }
                }
            });
        }
        sim_test::advance_ms(20);
    });
    EXPECT_EQ(trace, (Trace{"A", "B", "A", "B", "A", "B"}));
}

TEST(KernelScheduling, SuspendedSchedulerAndCriticalSectionsDeferReadies) {
    // Both modes must give the same trace: the give makes Waiter ready, but the switch is held
    // back until the outermost level of nesting is left.
    for(int mode = 0; mode < 2; mode++) {
        Trace trace;
        sim_test::run([&] {
            StaticSemaphore_t record;
            SemaphoreHandle_t semaphore = xSemaphoreCreateBinaryStatic(&record);
            // Waiter outranks the body, so it runs at once and is already blocked on the semaphore
            // when spawn returns. The give below therefore readies a task that would normally
            // preempt immediately.
            sim_test::spawn("Waiter", 20, [&] {
                xSemaphoreTake(semaphore, portMAX_DELAY);
                trace.push_back("waiter");
            });
            if(mode == 0) {
                vTaskSuspendAll();
                vTaskSuspendAll();
                xSemaphoreGive(semaphore);
                EXPECT_EQ(xTaskResumeAll(), pdFALSE) << "still suspended once";
                trace.push_back("given");
                EXPECT_EQ(xTaskGetSchedulerState(), taskSCHEDULER_SUSPENDED);
                // pdTRUE says that the resume has already switched tasks, so "waiter" is in the
                // trace before this call returns. The inner resume above returned pdFALSE because
                // one level of suspension was left.
                EXPECT_EQ(xTaskResumeAll(), pdTRUE);
            } else {
                taskENTER_CRITICAL();
                taskENTER_CRITICAL();
                xSemaphoreGive(semaphore);
                taskEXIT_CRITICAL();
                // One of the two critical levels is still open here, so Waiter must not have run
                // yet. The switch comes with the next exit.
                trace.push_back("given");
                taskEXIT_CRITICAL();
            }
            trace.push_back("after");
        });
        EXPECT_EQ(trace, (Trace{"given", "waiter", "after"})) << (mode == 0 ? "suspended" : "critical");
    }
}

TEST(KernelScheduling, DeletingATaskBlockedInASendLeavesTheQueueIntact) {
    sim_test::run([] {
        StaticQueue_t record;
        uint32_t storage[1];
        QueueHandle_t queue = xQueueCreateStatic(1, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &record);
        uint32_t first = 1;
        // Fills the only slot, so that Sender's message 2 has to wait.
        xQueueSend(queue, &first, 0);
        bool returned = false;
        TaskHandle_t sender = sim_test::spawn("Sender", 20, [&] {
            uint32_t second = 2;
            xQueueSend(queue, &second, portMAX_DELAY);
            returned = true;
        });
        EXPECT_EQ(eTaskGetState(sender), eBlocked);
        // Deletion must also take the task off the queue's list of waiting senders. If it stayed
        // there, the receive below would wake a dead task or move its message 2 into the freed
        // slot, and the queue would not be empty afterwards.
        vTaskDelete(sender);
        uint32_t value = 0;
        EXPECT_EQ(xQueueReceive(queue, &value, 0), pdPASS);
        EXPECT_EQ(value, 1u);
        // Gives a wrongly revived Sender the chance to run, so that the checks of the queue and of
        // returned mean something.
        sim_test::run_until_idle();
        EXPECT_EQ(uxQueueMessagesWaiting(queue), 0u);
        EXPECT_FALSE(returned);
        // The queue still works for others.
        uint32_t third = 3;
        EXPECT_EQ(xQueueSend(queue, &third, 0), pdPASS);
        EXPECT_EQ(uxTaskGetNumberOfTasks(), 3u); // body, idle, timer service
    });
}

// Worker logs "tick 0" as soon as it is spawned and is suspended inside its 10 ms delay. The delay
// would have ended at 10, but nothing happens for 50 ms. After the resume "tick 1" comes at 50 and
// "tick 2" at 60, well within the last 50 ms.
TEST(KernelScheduling, SuspendAndResumeTakeTaskOutOfAndBackIntoScheduling) {
    Trace trace;
    sim_test::run([&] {
        TaskHandle_t worker = sim_test::spawn("Worker", 20, [&] {
            for(int i = 0; i < 3; i++) {
                trace.push_back("tick " + std::to_string(i));
                vTaskDelay(10);
            }
        });
        vTaskSuspend(worker);
        EXPECT_EQ(eTaskGetState(worker), eSuspended);
        sim_test::advance_ms(50);
        // Logged before the call, since Worker outranks the body and writes "tick 1" inside
        // vTaskResume. The suspension has cancelled the rest of the delay, so it does not wait
        // again first.
        trace.push_back("resume");
        vTaskResume(worker);
        sim_test::advance_ms(50);
    });
    EXPECT_EQ(trace, (Trace{"tick 0", "resume", "tick 1", "tick 2"}));
}

// The body's default priority is 16, the same as Peer's. A yield passes the CPU to an equal, so
// Peer runs, but Lower at 15 has to wait until the body really blocks in run_until_idle.
TEST(KernelScheduling, YieldRotatesEqualPrioritiesOnly) {
    Trace trace;
    sim_test::run([&] {
        sim_test::spawn("Peer", 16, [&] { trace.push_back("peer"); });
        sim_test::spawn("Lower", 15, [&] { trace.push_back("lower"); });
        trace.push_back("yield");
        taskYIELD();
        trace.push_back("back");
        // A delay of zero is only a yield. Peer has finished by now and no other equal is ready,
        // so the body goes straight on to "again".
        vTaskDelay(0);
        trace.push_back("again");
        sim_test::run_until_idle();
    });
    EXPECT_EQ(trace, (Trace{"yield", "peer", "back", "again", "lower"}));
}

TEST(KernelScheduling, ThreadLocalSlotsAndNamesBelongToEachTask) {
    sim_test::run([] {
        int mine = 1, theirs = 2;
        vTaskSetThreadLocalStoragePointer(nullptr, 1, &mine);
        TaskHandle_t other = sim_test::spawn("Other", 20, [&] {
            vTaskSetThreadLocalStoragePointer(nullptr, 1, &theirs);
            // Suspending keeps the task alive, so that its slots, name and handle can still be
            // read by the body.
            vTaskSuspend(nullptr);
        });
        EXPECT_EQ(pvTaskGetThreadLocalStoragePointer(nullptr, 1), &mine);
        EXPECT_EQ(pvTaskGetThreadLocalStoragePointer(other, 1), &theirs);
        EXPECT_EQ(pvTaskGetThreadLocalStoragePointer(other, 0), nullptr);
        EXPECT_STREQ(pcTaskGetName(other), "Other");
        EXPECT_EQ(xTaskGetHandle("Other"), other);
        // The names of the two service tasks and the timer task's priority are part of what the
        // firmware's configuration promises, so a change there has to be made here too.
        EXPECT_STREQ(pcTaskGetName(xTaskGetIdleTaskHandle()), "(-_-)");
        EXPECT_STREQ(pcTaskGetName(xTimerGetTimerDaemonTaskHandle()), "TimersSrv");
        EXPECT_EQ(uxTaskPriorityGet(xTimerGetTimerDaemonTaskHandle()), 2u);
    });
}

TEST(KernelScheduling, SystemStateDescribesEveryTask) {
    sim_test::run([] {
        // Deep suspends itself and is never deleted, so its stack and record are static and
        // outlive the body.
        static StackType_t stack[300];
        static StaticTask_t record;
        TaskHandle_t deep = xTaskCreateStatic(
            [](void*) {
                volatile char buffer[400];
                std::memset(const_cast<char*>(buffer), 1, sizeof(buffer));
                vTaskSuspend(nullptr);
            },
            "Deep", 300, nullptr, 20, stack, &record);
        TaskStatus_t status[8];
        uint32_t total = 0;
        UBaseType_t count = uxTaskGetSystemState(status, 8, &total);
        // The four are the body, idle, the timer service and Deep. Deep at priority 20 has already
        // filled its buffer and suspended itself by the time xTaskCreateStatic returned.
        ASSERT_EQ(count, 4u);
        EXPECT_EQ(uxTaskGetSystemState(status, 3, &total), 0u) << "an array too small is refused";
        count = uxTaskGetSystemState(status, 8, &total);
        bool seen_deep = false;
        for(UBaseType_t i = 0; i < count; i++) {
            const TaskStatus_t& s = status[i];
            if(std::strcmp(s.pcTaskName, "Deep") == 0) {
                seen_deep = true;
                EXPECT_EQ(s.xHandle, deep);
                EXPECT_EQ(s.eCurrentState, eSuspended);
                EXPECT_EQ(s.uxCurrentPriority, 20u);
                EXPECT_EQ(s.pxStackBase, stack);
                // The end is the last word of the stack, not one past it: 300 words give index
                // 299.
                EXPECT_EQ(s.pxEndOfStack, stack + 299);
                // The 400-byte buffer shows in the modelled high-water mark, but the stack did not overflow.
                EXPECT_GT(s.usStackHighWaterMark, 0u);
                // The mark counts words. The bound asks for at least half of the buffer to be
                // seen, 400 / 2 / 4 = 50 words, so fewer than 250 of the 300 may be left.
                EXPECT_LT(s.usStackHighWaterMark, 300u - 400u / 2u / 4u);
            } else if(std::strcmp(s.pcTaskName, "Test") == 0) {
                EXPECT_EQ(s.eCurrentState, eRunning);
            } else if(std::strcmp(s.pcTaskName, "(-_-)") == 0) {
                EXPECT_EQ(s.uxCurrentPriority, 0u);
                EXPECT_EQ(s.eCurrentState, eReady);
            }
        }
        EXPECT_TRUE(seen_deep);
        EXPECT_LT(uxTaskGetStackHighWaterMark(deep), uxTaskGetStackHighWaterMark(xTaskGetIdleTaskHandle()) + 300u);
    });
}

// What the board's models and the routines do on a task's thread is not the task's: on the device routines run
// on the main stack. `top` showed 0 bytes left for a third of the firmware's threads.
__attribute__((noinline)) void deep_host_work() {
    // 32 KiB is many times Sleeper's 300 words. If this were charged to the task, its mark would
    // drop to zero, so the check cannot pass by luck.
    volatile char buffer[32 * 1024];
    std::memset(const_cast<char*>(buffer), 1, sizeof(buffer));
}

TEST(KernelScheduling, HostWorkOnATaskThreadLeavesItsStackMark) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps the host work on the task's stack";
#endif
    sim_test::run([] {
        constexpr uint32_t kLine = 40;
        sim_nvic_set_vector(16 + kLine, [] { deep_host_work(); });
        sim_nvic_set_priority(kLine, 6);
        sim_nvic_enable_irq(kLine);
        for(uint64_t at = 1; at <= 8; at++) {
            // Times are in nanoseconds, so the events fall at 1.5, 2.5 and so on up to 8.5 ms,
            // between ticks. Each does deep work in the event itself and again in the interrupt
            // routine it raises, which tests both paths.
            sim_event_schedule_in(
                at * 1'000'000 + 500'000,
                [](void*) {
                    deep_host_work();
                    sim_nvic_set_pending(kLine);
                },
                nullptr);
        }
        // The sleeper is the last to block, so its thread does idle's work: the time jumps, the events and the
        // routine they raise.
        TaskHandle_t sleeper = sim_test::spawn(
            "Sleeper", 10,
            [] {
                vTaskDelay(1);
                // With the delay before it, this makes 11 sleeps of one tick, which covers the
                // last event at 8.5 ms. The body sleeps for 20 ticks meanwhile, so Sleeper is done
                // before its mark is read.
                for(int i = 0; i < 10; i++) vTaskDelay(1);
                vTaskSuspend(nullptr);
            },
            300);
        vTaskDelay(20);
        UBaseType_t left = uxTaskGetStackHighWaterMark(sleeper);
        EXPECT_GT(left, 150u) << "words never used of 300";
        sim_nvic_disable_irq(kLine);
    });
}

// Busy outranks the body and spins through its five ticks before spawn returns. Lazy gives up the
// CPU at once, and idle gets its share while the body waits 10 ms.
TEST(KernelScheduling, RunTimeCountersFollowWhoHeldTheCpu) {
    sim_test::run([] {
        TaskHandle_t busy = sim_test::spawn("Busy", 20, [] {
            TickType_t start = xTaskGetTickCount();
            while(xTaskGetTickCount() - start < 5) {
            }
            vTaskSuspend(nullptr);
        });
        TaskHandle_t lazy = sim_test::spawn("Lazy", 20, [] { vTaskSuspend(nullptr); });
        sim_test::advance_ms(10);
        uint32_t busy_time = ulTaskGetRunTimeCounter(busy);
        uint32_t lazy_time = ulTaskGetRunTimeCounter(lazy);
        // Five ticks at the 4 MHz reset clock are 20000 cycles.
        EXPECT_GE(busy_time, 20000u);
        // Lazy still costs a few cycles to start and suspend, so the check asks for less than one
        // percent of Busy's time instead of zero.
        EXPECT_LT(lazy_time, busy_time / 100);
        EXPECT_GT(ulTaskGetIdleRunTimeCounter(), 0u);
    });
}

TEST(KernelScheduling, WaitUntilIdleLetsEveryoneElseSettleWithoutMovingTime) {
    Trace trace;
    sim_test::run([&] {
        StaticQueue_t record;
        uint32_t storage[4];
        QueueHandle_t queue = xQueueCreateStatic(4, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &record);
        sim_test::spawn("Consumer", 3, [&] {
            uint32_t value;
            while(xQueueReceive(queue, &value, portMAX_DELAY) == pdPASS) trace.push_back(std::to_string(value));
        });
        // Consumer at priority 3 cannot run yet, so the three values pile up. The queue has four
        // slots, so a send with no timeout still succeeds.
        for(uint32_t i = 1; i <= 3; i++) xQueueSend(queue, &i, 0);
        uint64_t before = sim_kernel_get_tick64();
        sim_test::run_until_idle();
        EXPECT_EQ(sim_kernel_get_tick64(), before);
    });
    EXPECT_EQ(trace, (Trace{"1", "2", "3"}));
}

// A mixed workload whose trace carries ticks and cycle counts: two runs in virtual time must agree exactly.
std::string deterministic_trace() {
    std::string trace;
    sim_test::run([&] {
        // The interrupt routine and the timer callback are plain function pointers and can capture
        // nothing, so they reach their data through this static. Statics outlive a run: the trace
        // pointer and the counter must be set again each time or a second run would differ.
        struct Shared {
            std::string* trace;
            QueueHandle_t queue;
            uint32_t raised;
        };
        static StaticQueue_t record;
        static uint32_t storage[8];
        static Shared shared;
        shared.trace = &trace;
        shared.raised = 0;
        shared.queue = xQueueCreateStatic(8, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &record);
        // Notes carry the cycles since this point, because the counter's absolute value at the
        // start is not part of what is compared.
        uint32_t start_cycles = sim_cpu_get_cycle_count();
        auto note = [&](const std::string& what) {
            trace += std::to_string(xTaskGetTickCount()) + "/" +
                     std::to_string(sim_cpu_get_cycle_count() - start_cycles) + " " + what + "\n";
        };
        sim_test::set_irq(7, [] {
            // The payload is the number of the interrupt, so "got 4" in the trace proves that all
            // four were raised and delivered.
            uint32_t n = ++shared.raised;
            BaseType_t woken = pdFALSE;
            xQueueSendFromISR(shared.queue, &n, &woken);
            portYIELD_FROM_ISR(woken);
        });
        static StaticTimer_t timer_record;
        // Reloads itself every 7 ticks, so it fires several times within the 40 ms and adds the
        // timer task to the mix.
        TimerHandle_t timer = xTimerCreateStatic(
            "t", 7, pdTRUE, nullptr, [](TimerHandle_t) { *shared.trace += "timer\n"; }, &timer_record);
        xTimerStart(timer, 0);
        sim_test::spawn("Consumer", 12, [&] {
            for(;;) {
                uint32_t value;
                // The last interrupt comes at 7.6 ms, in tick 7. From then on the 13-tick waits
                // run out, at ticks 20 and 33, so the trace holds both outcomes.
                note(xQueueReceive(shared.queue, &value, 13) == pdPASS ? "got " + std::to_string(value) : "timeout");
            }
        });
        sim_test::spawn("Worker", 9, [&] {
            for(int i = 0; i < 5; i++) {
                // Delays of 3, 4, 5, 6 and 7 ticks wake Worker at 3, 7, 12, 18 and 25, so its
                // wakes meet the other tasks at uneven distances.
                vTaskDelay(3 + i);
                note("worker");
            }
        });
        for(int i = 0; i < 4; i++) {
            // The events come at 2.5, 4.2, 5.9 and 7.6 ms, off the tick, so their order against
            // the ticks is tested too.
            sim_event_schedule_in(
                uint64_t(2500000 + i * 1700000), [](void*) { sim_nvic_set_pending(7); }, nullptr);
        }
        sim_test::advance_ms(40);
        note("end");
    });
    return trace;
}

// The trace printed by a fresh process, between markers (gtest's own lines carry host timings).
std::string trace_of_child_process() {
    char self[4096] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and its last byte is held back,
    // so the path is a valid string even when it fills the rest.
    if(readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return "";
    std::string command =
        std::string("SIM_TRACE_CHILD=1 '") + self + "' --gtest_filter=KernelScheduling.TheSameTraceInEveryProcess";
    FILE* pipe = popen(command.c_str(), "r");
    if(!pipe) return "";
    std::string output;
    char buffer[4096];
    size_t n;
    while((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    size_t begin = output.find("<<trace\n");
    size_t end = output.find(">>trace");
    if(begin == std::string::npos || end == std::string::npos) return "";
    return output.substr(begin, end - begin);
}

TEST(KernelScheduling, TheSameTraceInEveryProcess) {
    // The child runs this same test. The variable makes it print and return here; without this
    // branch each child would start children of its own.
    if(std::getenv("SIM_TRACE_CHILD")) {
        std::printf("<<trace\n%s>>trace\n", deterministic_trace().c_str());
        return;
    }
    std::string first = trace_of_child_process();
    // A failed child yields an empty string, and two empty strings would be equal. This check
    // keeps such a failure from passing as agreement.
    EXPECT_NE(first.find("got 4"), std::string::npos) << first;
    EXPECT_EQ(first, trace_of_child_process());
}

// Both runs share one process, so this catches state that the first run leaves behind. The test
// above compares fresh processes, where such leftovers cannot show.
TEST(KernelScheduling, TheSameProgramGivesTheSameTraceOnEveryRun) {
    std::string first = deterministic_trace();
    std::string second = deterministic_trace();
    EXPECT_NE(first.find("got 4"), std::string::npos) << first;
    EXPECT_NE(first.find("timer"), std::string::npos) << first;
    EXPECT_EQ(first, second);
}

} // namespace

namespace {

TEST(KernelScheduling, RealTimeModeRunsTheSameProgramOnTheHostClock) {
    sim_test::run(
        [] {
            uint64_t start_ns = sim_clock_now_ns();
            TickType_t start = xTaskGetTickCount();
            StaticQueue_t record;
            uint8_t storage[4];
            QueueHandle_t queue = xQueueCreateStatic(1, 4, storage, &record);
            sim_test::spawn("Sender", 20, [&] {
                vTaskDelay(3);
                uint32_t value = 1;
                xQueueSend(queue, &value, 0);
            });
            uint32_t value = 0;
            EXPECT_EQ(xQueueReceive(queue, &value, 100), pdPASS);
            // The host may wake a task late but not early, so only lower bounds are checked, and
            // the receive gets 100 ticks of room for a 3-tick delay.
            EXPECT_GE(xTaskGetTickCount() - start, 3u);
            // The first boundary may come right after the start is read, so three boundaries
            // guarantee only two whole periods.
            EXPECT_GE(sim_clock_now_ns() - start_ns, 2000000u) << "three tick boundaries lie at least 2 ms apart";
        },
        {.clock = SimClockModeReal});
    EXPECT_EQ(sim_clock_get_mode(), SimClockModeReal);
}

} // namespace

namespace {

__attribute__((noinline)) int touch_deep_stack() {
    volatile char big[3 << 20];
    // One write per 4096 bytes touches each page of the 3 MiB, so a host stack that is too small
    // faults here. Byte 4096 gets char(4096), which is 0; with result starting at -1, a 0 shows
    // that the function really ran.
    for(size_t i = 0; i < sizeof(big); i += 4096) big[i] = char(i);
    return big[4096];
}

TEST(KernelScheduling, HostStackCanBeRaisedForHostSizedWork) {
    // Must come before the spawn. The 256 words asked for Engine could never hold 3 MiB; this
    // minimum of 8 MiB does. The setting outlives the run, so it is put back to 512 KiB for the
    // tests that follow.
    sim_kernel_set_min_host_stack(8u << 20);
    int result = -1;
    sim_test::run([&] {
        sim_test::spawn(
            "Engine", 20, [&] { result = touch_deep_stack(); }, 256);
    });
    sim_kernel_set_min_host_stack(512u << 10);
    EXPECT_EQ(result, 0);
}

} // namespace

namespace {

TEST(KernelScheduling, DynamicTasksGiveTheirMemoryBackWhenDeleted) {
    sim_test::run([] {
        static int finished;
        finished = 0;
        for(int i = 0; i < 3; i++) {
            ASSERT_EQ(xTaskCreate(
                          [](void*) {
                              finished++;
                              vTaskDelete(nullptr);
                          },
                          "Once", 256, nullptr, 20, nullptr),
                      pdPASS);
        }
        TaskHandle_t waiter = nullptr;
        ASSERT_EQ(
            xTaskCreate([](void*) { ulTaskNotifyTake(pdTRUE, portMAX_DELAY); }, "Waiter", 256, nullptr, 20, &waiter),
            pdPASS);
        // No wait is needed: each task at priority 20 ran and deleted itself before its
        // xTaskCreate returned.
        EXPECT_EQ(finished, 3);
        EXPECT_EQ(eTaskGetState(waiter), eBlocked);
        vTaskDelete(waiter);
        // Body, idle and timer service. The three that deleted themselves must already be out of
        // the count, although idle has not run yet to free their memory.
        EXPECT_EQ(uxTaskGetNumberOfTasks(), 3u);
        sim_test::advance_ms(1); // idle frees what the self-deleted tasks left (checked by the leak sanitizer)
    });
}

} // namespace
