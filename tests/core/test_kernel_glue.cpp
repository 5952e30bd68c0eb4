// The core runtime's view of the kernel: context queries, ticks, the delay rules and the critical sections.

#include <core/critical.h>
#include <core/kernel.h>

#include "sim_cpu.h"
#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <task.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Before the scheduler runs, masked interrupts alone must not count as an interrupt context; from
// then on either masking or a running routine does.
TEST(CoreKernel, IrqOrMaskedCountsPrimaskOnlyOnceTheSchedulerRuns) {
    sim_cpu_disable_irq();
    EXPECT_FALSE(teko_kernel_is_irq_or_masked()) << "main before the scheduler";
    sim_cpu_enable_irq();
    EXPECT_FALSE(teko_kernel_is_running());
    sim_test::run([] {
        EXPECT_TRUE(teko_kernel_is_running());
        EXPECT_FALSE(teko_kernel_is_irq_or_masked());
        sim_cpu_disable_irq();
        EXPECT_TRUE(teko_kernel_is_irq_or_masked());
        sim_cpu_enable_irq();
        bool in_routine = false;
        // The routine runs to its end inside raise_irq, so the flag can be checked straight after.
        sim_test::set_irq(12, [&] { in_routine = teko_kernel_is_irq_or_masked(); });
        sim_test::raise_irq(12);
        EXPECT_TRUE(in_routine);
        vTaskSuspendAll();
        // A suspended scheduler counts as not running, even though its tasks exist.
        EXPECT_FALSE(teko_kernel_is_running());
        xTaskResumeAll();
        EXPECT_EQ(teko_kernel_get_tick_frequency(), 1000u);
        // At 1000 ticks per second, milliseconds and ticks are the same number.
        EXPECT_EQ(teko_ms_to_ticks(1234), 1234u);
    });
}

struct DelayCase {
    const char* name;
    uint32_t ms;
    uint64_t expected_ticks; // elapsed while the peer keeps running
};

// GoogleTest finds this by name and prints the case with it when a parameterised test fails.
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreDelayMs : public testing::TestWithParam<DelayCase> {};

// The added tick makes up for the current tick being partly used already: without it, a delay
// could end up to one tick early. Starting on a boundary makes the count exact, so 10 ms gives 11
// ticks. Zero gets no extra tick but still yields.
TEST_P(CoreDelayMs, AddsOneTickExceptForZeroAndTheTopValues) {
    const DelayCase& c = GetParam();
    sim_test::run([&] {
        vTaskDelay(1); // start on a tick boundary
        bool peer_ran = false;
        sim_test::spawn("Peer", 16, [&] { peer_ran = true; });
        uint64_t start = sim_kernel_get_tick64();
        teko_delay_ms(c.ms);
        EXPECT_EQ(sim_kernel_get_tick64() - start, c.expected_ticks);
        EXPECT_TRUE(peer_ran) << "even a zero delay lets an equal-priority thread run";
    });
}

INSTANTIATE_TEST_SUITE_P(Table, CoreDelayMs,
                         testing::Values(DelayCase{"Zero", 0, 0}, DelayCase{"One", 1, 2}, DelayCase{"Ten", 10, 11}),
                         [](const testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

TEST(CoreKernel, TopDelayValuesBlockWithoutTheExtraTick) {
    sim_test::run([] {
        // Adding one tick to this value would wrap to zero and end the delay at once.
        TaskHandle_t forever = sim_test::spawn("Forever", 20, [] { teko_delay_ms(0xFFFFFFFF); });
        TaskHandle_t almost = sim_test::spawn("Almost", 20, [] { teko_delay_ms(0xFFFFFFFE); });
        // An hour of simulated time lets a delay that was wrongly cut short run out before the
        // states are read.
        sim_test::advance_ms(3600 * 1000);
        EXPECT_EQ(eTaskGetState(forever), eBlocked);
        EXPECT_EQ(eTaskGetState(almost), eBlocked);
    });
}

TEST(CoreKernel, DelayBeforeTheSchedulerSpinsOnTheCycleCounter) {
    sim_cpu_set_core_clock_hz(4000000);
    uint64_t start_ns = sim_clock_now_ns();
    // Unsigned subtraction of the two readings stays right even if the 32-bit counter wraps once
    // in between.
    uint32_t start = sim_cpu_get_cycle_count();
    teko_delay_ms(5);
    uint32_t cycles = sim_cpu_get_cycle_count() - start;
    EXPECT_GE(cycles, 20000u) << "5000 us at 4 cycles per us";
    // Allows 100 cycles of overhead, which is 25 us at this clock.
    EXPECT_LT(cycles, 20100u);
    EXPECT_GE(sim_clock_now_ns() - start_ns, 5000000u);
    // Zero must return here as well, with no scheduler to yield to.
    teko_delay_ms(0);
}

TEST(CoreKernel, LongSpinDelaysDoNotWrap) {
    // Above 4294967 ms the microsecond count no longer fits 32 bits; the wait must still be as long as asked.
    sim_cpu_set_core_clock_hz(160000000);
    sim_clock_set_quantum_ns(10000000); // coarse clock reads keep the spin short on the host
    uint64_t start_ns = sim_clock_now_ns();
    // In 32 bits, 4294968 ms times 1000 would wrap to 704 us, and the wait would be over almost at
    // once.
    teko_delay_ms(4294968);
    uint64_t waited_ms = (sim_clock_now_ns() - start_ns) / 1000000u;
    // Quantum and clock belong to the shared simulation, so they are put back before the checks
    // for the sake of later tests.
    sim_clock_set_quantum_ns(1000);
    sim_cpu_set_core_clock_hz(4000000);
    EXPECT_GE(waited_ms, 4294968u);
    // One 10 ms clock read on top of each 1 s step is 1 percent; the limit leaves room for 2.
    EXPECT_LT(waited_ms, 4294968u + 4294968u / 50u) << "each 1 s step may overshoot by one clock read";
}

TEST(CoreKernel, DelayInARoutineSpinsInsteadOfBlocking) {
    sim_test::run([] {
        uint64_t waited = 0;
        sim_test::set_irq(13, [&] {
            uint64_t start = sim_clock_now_ns();
            teko_delay_ms(2);
            waited = sim_clock_now_ns() - start;
        });
        sim_test::raise_irq(13);
        EXPECT_GE(waited, 2000000u);
        // A routine cannot block, so no tick is added; the limit excludes a wait of 3 ms.
        EXPECT_LT(waited, 3000000u);
    });
}

TEST(CoreKernel, CriticalSectionsTakeThePathOfTheirContext) {
    // Before the scheduler: interrupts off.
    __TekoCriticalInfo early = __teko_critical_enter();
    EXPECT_FALSE(early.from_isr);
    EXPECT_FALSE(early.kernel_running);
    EXPECT_TRUE(sim_cpu_get_primask());
    __teko_critical_exit(early);
    EXPECT_FALSE(sim_cpu_get_primask());

    sim_test::run([] {
        // In a thread: the kernel's nesting section, which holds back kernel-level interrupts.
        int taken = 0;
        sim_test::set_irq(14, [&] {
            taken++;
            // In a routine: the mask path, restoring exactly the mask it found.
            uint8_t before = sim_cpu_get_basepri();
            __TekoCriticalInfo info = __teko_critical_enter();
            EXPECT_TRUE(info.from_isr);
            EXPECT_NE(sim_cpu_get_basepri(), 0);
            __teko_critical_exit(info);
            EXPECT_EQ(sim_cpu_get_basepri(), before);
        });
        __TekoCriticalInfo outer = __teko_critical_enter();
        EXPECT_TRUE(outer.kernel_running);
        EXPECT_FALSE(outer.from_isr);
        __TekoCriticalInfo inner = __teko_critical_enter();
        // The interrupt is raised with two sections open and stays pending; leaving the inner one
        // must not let it through.
        sim_test::raise_irq(14);
        __teko_critical_exit(inner);
        EXPECT_EQ(taken, 0) << "still inside the outer section";
        __teko_critical_exit(outer);
        EXPECT_EQ(taken, 1) << "delivered at the outermost exit";

        // Masked thread: a section entered with interrupts disabled uses the mask path too.
        sim_cpu_disable_irq();
        __TekoCriticalInfo masked = __teko_critical_enter();
        // The flag selects the mask path and is set for a masked thread too, so it does not prove
        // that the caller is a routine.
        EXPECT_TRUE(masked.from_isr);
        __teko_critical_exit(masked);
        EXPECT_EQ(sim_cpu_get_basepri(), 0);
        sim_cpu_enable_irq();
    });
}

} // namespace
