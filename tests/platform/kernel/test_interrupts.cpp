// Interrupt delivery: routines on the CPU holder's thread, FromISR calls, yield at the end of a routine, masks.

#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <event_groups.h>
#include <queue.h>
#include <semphr.h>
#include <task.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// One row of the table. The yield flag decides whether the routine passes its woken result to
// portYIELD_FROM_ISR, and expected is the complete trace, so a missing or extra entry fails the
// case just as a wrong order does.
struct YieldCase {
    const char* name;
    bool yield;
    Trace expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of YieldCase. Failure messages then show the case name instead of raw bytes.
void PrintTo(const YieldCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelYieldFromIsr : public testing::TestWithParam<YieldCase> {};

TEST_P(KernelYieldFromIsr, WokenTaskRunsAtRoutineEndOnlyWhenAsked) {
    const YieldCase& c = GetParam();
    Trace trace;
    sim_test::run([&] {
        StaticSemaphore_t record;
        SemaphoreHandle_t semaphore = xSemaphoreCreateBinaryStatic(&record);
        // Handler outranks the test task, so it runs as soon as it is spawned and is already
        // blocked on the empty semaphore when the interrupt comes. Without a blocked waiter the
        // give would leave woken at pdFALSE.
        sim_test::spawn("Handler", 20, [&] {
            xSemaphoreTake(semaphore, portMAX_DELAY);
            trace.push_back("handler");
        });
        sim_test::set_irq(30, [&] {
            EXPECT_EQ(sim_context_get(), SimContextInterrupt);
            // On Cortex-M, IPSR holds the exception number and external interrupts start at 16, so
            // IRQ 30 reads as 30 + 16 = 46.
            EXPECT_EQ(sim_cpu_get_ipsr(), 46u);
            EXPECT_EQ(xPortIsInsideInterrupt(), pdTRUE);
            BaseType_t woken = pdFALSE;
            EXPECT_EQ(xSemaphoreGiveFromISR(semaphore, &woken), pdPASS);
            EXPECT_EQ(woken, pdTRUE);
            trace.push_back("routine");
            // The give has already made Handler ready; this request decides when it gets the CPU.
            // With it the switch comes as the routine ends, before "interrupted code". Without it
            // the interrupted task carries on until its own taskYIELD.
            if(c.yield) portYIELD_FROM_ISR(woken);
        });
        sim_test::raise_irq(30);
        trace.push_back("interrupted code");
        taskYIELD(); // the next kernel call switches in any case
        trace.push_back("after kernel call");
    });
    EXPECT_EQ(trace, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KernelYieldFromIsr,
    testing::Values(YieldCase{"WithYield", true, {"routine", "handler", "interrupted code", "after kernel call"}},
                    YieldCase{"WithoutYield", false, {"routine", "interrupted code", "handler", "after kernel call"}}),
    [](const testing::TestParamInfo<YieldCase>& info) { return info.param.name; });

TEST(KernelInterrupts, FromIsrVariantsOfEveryObject) {
    sim_test::run([] {
        StaticQueue_t queue_record;
        uint32_t storage[2];
        QueueHandle_t queue =
            xQueueCreateStatic(2, sizeof(uint32_t), reinterpret_cast<uint8_t*>(storage), &queue_record);
        StaticEventGroup_t group_record;
        EventGroupHandle_t group = xEventGroupCreateStatic(&group_record);
        StaticSemaphore_t counting_record;
        SemaphoreHandle_t counting = xSemaphoreCreateCountingStatic(2, 1, &counting_record);
        TaskHandle_t self = xTaskGetCurrentTaskHandle();
        sim_test::set_irq(3, [&] {
            BaseType_t woken = pdFALSE;
            uint32_t a = 10, b = 11, c = 12, out = 0;
            EXPECT_EQ(xQueueSendFromISR(queue, &a, &woken), pdPASS);
            // Sending to the front puts 11 ahead of 10, so the receive below gets 11 and leaves 10
            // for the check made by the task after the interrupt.
            EXPECT_EQ(xQueueSendToFrontFromISR(queue, &b, &woken), pdPASS);
            EXPECT_EQ(xQueueSendFromISR(queue, &c, &woken), errQUEUE_FULL);
            EXPECT_EQ(xQueueIsQueueFullFromISR(queue), pdTRUE);
            EXPECT_EQ(xQueueReceiveFromISR(queue, &out, &woken), pdPASS);
            EXPECT_EQ(out, 11u);
            // The count goes from 1 to 0, the second take is refused, and the give brings it back
            // to the 1 that the task reads afterwards.
            EXPECT_EQ(xSemaphoreTakeFromISR(counting, &woken), pdPASS);
            EXPECT_EQ(xSemaphoreTakeFromISR(counting, &woken), pdFAIL);
            EXPECT_EQ(xSemaphoreGiveFromISR(counting, &woken), pdPASS);
            EXPECT_EQ(xTaskNotifyIndexedFromISR(self, 1, 0x5, eSetBits, &woken), pdPASS);
            EXPECT_EQ(xEventGroupSetBitsFromISR(group, 0x4, &woken), pdPASS);
            EXPECT_EQ(woken, pdFALSE) << "nothing outranks the interrupted task";
        });
        sim_test::raise_irq(3);
        uint32_t value = 0;
        EXPECT_EQ(xQueueReceive(queue, &value, 0), pdPASS);
        EXPECT_EQ(value, 10u);
        EXPECT_EQ(uxSemaphoreGetCount(counting), 1u);
        uint32_t bits = 0;
        // The notification from the routine is still pending, so even a zero wait succeeds. The
        // exit mask empties the slot after 0x5 has been copied to bits.
        EXPECT_EQ(xTaskNotifyWaitIndexed(1, 0, 0xFFFFFFFF, &bits, 0), pdTRUE);
        EXPECT_EQ(bits, 0x5u);
        // The event-group set was handed to the timer service, which runs once this task waits.
        EXPECT_EQ(xEventGroupWaitBits(group, 0x4, pdTRUE, pdFALSE, 10), 0x4u);
    });
}

TEST(KernelInterrupts, CriticalSectionsHoldBackKernelLevelsButNotMoreUrgentLines) {
    Trace trace;
    sim_test::run([&] {
        sim_test::set_irq(
            10, [&] { trace.push_back("normal"); }, 10);
        // A lower number is more urgent, so level 4 lies above the levels a critical section
        // masks. FreeRTOS forbids kernel calls from such a routine; this one just records.
        sim_test::set_irq(
            11, [&] { trace.push_back("urgent"); }, 4);
        // IRQ 11 runs at once, before "inside". IRQ 10 stays pending and is delivered within
        // taskEXIT_CRITICAL, hence before "outside".
        taskENTER_CRITICAL();
        sim_test::raise_irq(10);
        sim_test::raise_irq(11);
        trace.push_back("inside");
        taskEXIT_CRITICAL();
        trace.push_back("outside");

        // This variant returns the previous mask, which must be handed back to restore it. IRQ 10
        // is held from here until that restore.
        UBaseType_t mask = taskENTER_CRITICAL_FROM_ISR();
        sim_test::raise_irq(10);
        trace.push_back("masked");
        taskEXIT_CRITICAL_FROM_ISR(mask);
        trace.push_back("unmasked");
    });
    EXPECT_EQ(trace, (Trace{"urgent", "inside", "normal", "outside", "masked", "normal", "unmasked"}));
}

TEST(KernelInterrupts, MoreUrgentLinesNestInsideARoutine) {
    Trace trace;
    sim_test::run([&] {
        sim_test::set_irq(
            20, [&] { trace.push_back("inner " + std::to_string(sim_cpu_get_ipsr())); }, 6);
        sim_test::set_irq(
            21,
            [&] {
                trace.push_back("outer start");
                // Setting a line pending does not run it yet; sim_kernel_take_interrupts delivers
                // it. Level 6 beats the running level 9 and nests, while level 12 does not. IPSR
                // reads 20 + 16 = 36 inside and is back at 21 + 16 = 37 afterwards.
                sim_nvic_set_pending(20);
                sim_nvic_set_pending(22); // less urgent: waits until the outer routine returns
                sim_kernel_take_interrupts();
                trace.push_back("outer end " + std::to_string(sim_cpu_get_ipsr()));
            },
            9);
        sim_test::set_irq(
            22, [&] { trace.push_back("later"); }, 12);
        sim_test::raise_irq(21);
    });
    EXPECT_EQ(trace, (Trace{"outer start", "inner 36", "outer end 37", "later"}));
}

TEST(KernelInterrupts, DeviceEventsWakeTheIdleCpuAtTheirTime) {
    sim_test::run([] {
        StaticSemaphore_t record;
        // Static storage lets the captureless lambdas below reach the handle. It is assigned in a
        // separate statement because a static initialiser would run once, while record is a new
        // local on each run.
        static SemaphoreHandle_t semaphore;
        semaphore = xSemaphoreCreateBinaryStatic(&record);
        static TaskHandle_t interrupted;
        sim_test::set_irq(40, [] {
            interrupted = xTaskGetCurrentTaskHandle();
            BaseType_t woken = pdFALSE;
            xSemaphoreGiveFromISR(semaphore, &woken);
            portYIELD_FROM_ISR(woken);
        });
        static SimContext seen;
        // The delay is 1234.5 ticks at 1000000 units per tick. The half tick keeps the event off a
        // tick boundary, and the elapsed count rounds down to 1234.
        sim_event_schedule_in(
            uint64_t(1234) * 1000000u + 500000u,
            [](void*) {
                seen = sim_context_get();
                sim_nvic_set_pending(40);
            },
            nullptr);
        uint64_t start = sim_kernel_get_tick64();
        EXPECT_EQ(xSemaphoreTake(semaphore, portMAX_DELAY), pdPASS);
        EXPECT_EQ(sim_kernel_get_tick64() - start, 1234u);
        EXPECT_EQ(seen, SimContextDevice);
        // The waiting task's own thread did idle's work, but the routine interrupted idle.
        EXPECT_EQ(interrupted, xTaskGetIdleTaskHandle());
        // A cancelled event never fires.
        uint64_t id = sim_event_schedule_in(
            1000000, [](void*) { sim_nvic_set_pending(40); }, nullptr);
        EXPECT_TRUE(sim_event_cancel(id));
        EXPECT_FALSE(sim_event_cancel(id));
        // The cancelled event was due after one tick, so a wait of five ticks would have caught
        // its give.
        EXPECT_EQ(xSemaphoreTake(semaphore, 5), pdFAIL);
    });
}

TEST(KernelInterrupts, PendingLinesWaitUntilEnabledAndPrimaskDrops) {
    Trace trace;
    sim_test::run([&] {
        sim_test::set_irq(50, [&] { trace.push_back("routine"); });
        sim_nvic_disable_irq(50);
        sim_test::raise_irq(50);
        trace.push_back("disabled");
        // With PRIMASK set, enabling the pending line is not enough, and the explicit delivery
        // call runs nothing. The routine runs as PRIMASK drops, before "done".
        sim_cpu_disable_irq();
        sim_nvic_enable_irq(50);
        sim_kernel_take_interrupts();
        trace.push_back("primask");
        sim_cpu_enable_irq();
        trace.push_back("done");
    });
    EXPECT_EQ(trace, (Trace{"disabled", "primask", "routine", "done"}));
}

TEST(KernelInterrupts, TimerServiceRunsEventGroupSetsFromInterruptsInOrder) {
    sim_test::run([] {
        StaticEventGroup_t record;
        static EventGroupHandle_t group;
        group = xEventGroupCreateStatic(&record);
        sim_test::set_irq(60, [] {
            BaseType_t woken = pdFALSE;
            xEventGroupSetBitsFromISR(group, 0x3, &woken);
            // Both calls are queued for the timer service, so their order shows in the result: set
            // 0x3, then clear 0x1, leaves 0x2. The reverse order would leave 0x3.
            xEventGroupClearBitsFromISR(group, 0x1);
            portYIELD_FROM_ISR(woken);
        });
        sim_test::raise_irq(60);
        EXPECT_EQ(xEventGroupGetBits(group), 0u) << "deferred to the timer service";
        sim_test::run_until_idle();
        EXPECT_EQ(xEventGroupGetBits(group), 0x2u);
    });
}

} // namespace
