// The simulated core on its own: the cycle counter against the clock, the device-event order, the masks.

#include "sim_context.h"
#include "sim_cpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SimCpu, CycleCounterFollowsTheCoreClockAndWraps) {
    sim_clock_set_quantum_ns(0);
    sim_cpu_set_core_clock_hz(4000000);
    sim_cpu_reset_cycle_count();
    EXPECT_EQ(sim_cpu_get_cycle_count(), 0u);
    sim_clock_advance_ns(1000000);
    EXPECT_EQ(sim_cpu_get_cycle_count(), 4000u) << "1 ms at the 4 MHz reset clock";
    sim_cpu_set_core_clock_hz(160000000);
    sim_clock_advance_ns(1000000);
    EXPECT_EQ(sim_cpu_get_cycle_count(), 4000u + 160000u) << "the count goes on from where it was";
    // 27 s at 160 MHz is more than 2^32 cycles.
    sim_clock_advance_ns(27000000000ull);
    EXPECT_EQ(sim_cpu_get_cycle_count(), uint32_t(164000ull + 27ull * 160000000ull));
    sim_cpu_set_core_clock_hz(4000000);
    sim_clock_set_quantum_ns(1000);
}

TEST(SimCpu, ReadsCostAQuantumSoSpinLoopsProgress) {
    sim_clock_set_quantum_ns(1000);
    uint64_t before = sim_clock_now_ns();
    for(int i = 0; i < 10; i++) sim_cpu_get_cycle_count();
    EXPECT_EQ(sim_clock_now_ns() - before, 10000u);
}

std::vector<std::string> g_events;

TEST(SimCpu, DeviceEventsRunInTimeOrderThenInTheOrderScheduled) {
    g_events.clear();
    uint64_t now = sim_clock_now_ns();
    auto note = [](void* name) {
        g_events.push_back(std::string(static_cast<const char*>(name)) +
                           (sim_context_get() == SimContextDevice ? "" : " (wrong context)"));
    };
    sim_event_schedule_at(now + 300, note, const_cast<char*>("c"));
    sim_event_schedule_at(now + 100, note, const_cast<char*>("a"));
    uint64_t cancelled = sim_event_schedule_at(now + 200, note, const_cast<char*>("cancelled"));
    sim_event_schedule_at(now + 100, note, const_cast<char*>("b"));
    sim_event_schedule_at(now + 5000, note, const_cast<char*>("later"));
    EXPECT_TRUE(sim_event_cancel(cancelled));
    sim_clock_advance_ns(1000);
    EXPECT_EQ(g_events, (std::vector<std::string>{"a", "b", "c"}));
    // Sleeping jumps to the next event and returns once it raised a line.
    sim_nvic_set_priority(5, 10);
    sim_nvic_enable_irq(5);
    sim_event_schedule_at(
        now + 7000, [](void*) { sim_nvic_set_pending(5); }, nullptr);
    sim_cpu_set_wake_deadline(UINT64_MAX);
    sim_cpu_wfi();
    EXPECT_EQ(sim_clock_now_ns(), now + 7000);
    EXPECT_EQ(g_events.back(), "later");
    EXPECT_TRUE(sim_cpu_interrupt_deliverable());
    sim_nvic_clear_pending(5);
    sim_nvic_disable_irq(5);
}

std::vector<uint64_t> g_quiet;

// An event sees how long nothing else can happen only while the CPU sleeps: the next other event or the wake
// deadline, whichever comes first; an awake CPU may read the clock between two events.
TEST(SimCpu, QuietUntilIsTheNextEventOrDeadlineWhileAsleepAndNothingWhileAwake) {
    g_quiet.clear();
    auto note = [](void*) { g_quiet.push_back(sim_event_quiet_until_ns()); };
    const uint64_t now = sim_clock_now_ns();
    sim_event_schedule_at(now + 100, note, nullptr);
    sim_clock_advance_ns(200);
    sim_event_schedule_at(now + 1000, note, nullptr);
    sim_event_schedule_at(now + 3000, note, nullptr);
    sim_event_schedule_at(
        now + 9000, [](void*) { sim_nvic_set_pending(6); }, nullptr);
    sim_nvic_set_priority(6, 10);
    sim_nvic_enable_irq(6);
    sim_cpu_set_wake_deadline(now + 5000);
    sim_cpu_wfi();
    EXPECT_EQ(sim_clock_now_ns(), now + 5000) << "the deadline ended the sleep";
    sim_cpu_set_wake_deadline(UINT64_MAX);
    sim_event_schedule_at(now + 9000, note, nullptr);
    sim_cpu_wfi();
    EXPECT_EQ(g_quiet, (std::vector<uint64_t>{0, now + 3000, now + 5000, 0}))
        << "awake; the next event; the deadline; a line raised just before";
    sim_nvic_clear_pending(6);
    sim_nvic_disable_irq(6);
}

std::vector<uint32_t> g_taken;

void record_vector() {
    g_taken.push_back(sim_cpu_get_ipsr());
}

TEST(SimCpu, MasksDecideWhichPendingLinesAreTaken) {
    g_taken.clear();
    const uint32_t lines[] = {1, 2, 3};
    const uint8_t priorities[] = {4, 5, 12};
    for(int i = 0; i < 3; i++) {
        sim_nvic_set_vector(16 + lines[i], record_vector);
        sim_nvic_set_priority(lines[i], priorities[i]);
        sim_nvic_enable_irq(lines[i]);
    }
    sim_cpu_set_basepri(5); // the kernel's mask: levels 5..15 held back
    for(uint32_t line : lines) sim_nvic_set_pending(line);
    EXPECT_TRUE(sim_cpu_take_interrupts());
    EXPECT_EQ(g_taken, (std::vector<uint32_t>{17}));
    sim_cpu_disable_irq();
    sim_cpu_set_basepri(0);
    EXPECT_FALSE(sim_cpu_take_interrupts()) << "PRIMASK holds back everything";
    sim_cpu_enable_irq();
    EXPECT_TRUE(sim_cpu_take_interrupts());
    EXPECT_EQ(g_taken, (std::vector<uint32_t>{17, 18, 19})) << "most urgent first";
    EXPECT_EQ(sim_cpu_get_ipsr(), 0u);
    for(uint32_t line : lines) sim_nvic_disable_irq(line);
}

} // namespace
