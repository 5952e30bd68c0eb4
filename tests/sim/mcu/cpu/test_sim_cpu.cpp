// The simulated core on its own: the cycle counter against the clock, the device-event order, the masks.

#include "sim_context.h"
#include "sim_cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

uint64_t g_quiet_fired_at;
bool g_quiet_answer;

// In real time a sleeping CPU does not wake the host for an event that says it is quiet: it fires when the host
// wakes for something else (here the deadline), before the sleep ends. One that is not quiet wakes it on time.
TEST(SimCpu, InRealTimeAQuietEventWaitsForTheNextWakeUp) {
    struct Case {
        const char* name;
        bool quiet;
        uint64_t deadline_in_ns;
    };
    const Case cases[] = {{"quiet", true, 20000000}, {"seen", false, 10000000000}};
    sim_nvic_set_priority(8, 10);
    sim_nvic_enable_irq(8);
    sim_clock_set_mode(SimClockModeReal);
    for(const Case& test : cases) {
        SCOPED_TRACE(test.name);
        g_quiet_fired_at = 0;
        g_quiet_answer = test.quiet;
        const uint64_t deadline = sim_clock_now_ns() + test.deadline_in_ns;
        sim_event_schedule_quiet_in(
            1000000,
            [](void*) {
                g_quiet_fired_at = sim_clock_now_ns();
                if(!g_quiet_answer) sim_nvic_set_pending(8);
            },
            nullptr, [](void*) { return g_quiet_answer; });
        sim_cpu_set_wake_deadline(deadline);
        sim_cpu_wfi();
        sim_cpu_set_wake_deadline(UINT64_MAX);
        sim_nvic_clear_pending(8);
        ASSERT_NE(g_quiet_fired_at, 0u) << "fired before the sleep ended";
        if(test.quiet) {
            EXPECT_GE(g_quiet_fired_at, deadline);
        } else {
            EXPECT_LT(sim_clock_now_ns(), deadline) << "the line it raised ended the sleep";
        }
    }
    sim_clock_set_mode(SimClockModeVirtual);
    sim_nvic_disable_irq(8);
}

// A sleeping CPU in real time waits for its deadline, ten seconds away here; a notice from another host thread
// must end that wait at once, whichever state it changes.
TEST(SimCpu, InRealTimeANoticeFromAHostThreadWakesTheSleepingCpu) {
    struct Case {
        const char* name;
        void (*notice)();
    };
    const Case cases[] = {
        {"a line raised", [] { sim_nvic_set_pending(9); }},
        {"a pending line enabled",
         [] {
             sim_nvic_disable_irq(9);
             sim_nvic_set_pending(9);
             sim_nvic_enable_irq(9);
         }},
        {"an event scheduled",
         [] {
             sim_event_schedule_in(
                 1000, [](void*) { sim_nvic_set_pending(9); }, nullptr);
         }},
    };
    sim_nvic_set_priority(9, 10);
    sim_clock_set_mode(SimClockModeReal);
    for(const Case& test : cases) {
        SCOPED_TRACE(test.name);
        sim_nvic_enable_irq(9);
        const uint64_t deadline = sim_clock_now_ns() + 10000000000;
        sim_cpu_set_wake_deadline(deadline);
        std::thread host([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            test.notice();
        });
        sim_cpu_wfi();
        host.join();
        sim_cpu_set_wake_deadline(UINT64_MAX);
        EXPECT_LT(sim_clock_now_ns(), deadline);
        EXPECT_TRUE(sim_cpu_interrupt_deliverable());
        sim_nvic_clear_pending(9);
    }
    sim_clock_set_mode(SimClockModeVirtual);
    sim_nvic_disable_irq(9);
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

// A run's steps against an event that schedules itself again a period after it ran: the same firing times however
// the clock moves (jumps of a sleep, advances, reads that step past a step), also as seen from another event.
struct Stepper {
    uint64_t period = 0, steps = 0, fired = 0, last = 0;
};
Stepper g_stepper;

void stepper_fire(void*) {
    g_stepper.fired++;
    g_stepper.last = sim_clock_now_ns();
    if(g_stepper.fired < g_stepper.steps) sim_event_schedule_in(g_stepper.period, stepper_fire, nullptr);
}

enum class Move { Sleep, Advance, Reads };

struct RunCase {
    const char* name;
    Move move;
    uint64_t amount_ns;
};

std::vector<std::string> moved(const RunCase& c, bool as_run) {
    constexpr uint64_t kPeriod = 889, kSteps = 300;
    static SimEventRun run;
    static std::vector<std::string>* seen;
    static uint64_t start;
    std::vector<std::string> out;
    seen = &out;
    start = sim_clock_now_ns();
    g_stepper = Stepper{kPeriod, kSteps, 0, 0};
    static bool run_mode;
    run_mode = as_run;
    auto count = []() -> std::string {
        uint64_t last = 0;
        const uint64_t fired = run_mode ? sim_event_run_fired(&run, &last) : g_stepper.fired;
        if(!run_mode) last = g_stepper.last;
        std::string text = std::to_string(fired);
        text += '@';
        text += std::to_string(fired ? last - start : 0);
        return text;
    };
    static std::string (*counter)() = nullptr;
    counter = count;
    if(as_run) {
        sim_event_run_start(
            &run, kPeriod, kPeriod, kSteps, kSteps,
            [](void*) { seen->push_back(std::string("end ").append(counter())); }, nullptr);
    } else {
        g_stepper.steps = kSteps;
        sim_event_schedule_in(kPeriod, stepper_fire, nullptr);
    }
    // Another model looks at odd times: the count it sees must never run ahead of the clock.
    for(uint64_t at = 1300; at < kSteps * kPeriod; at += 7919) {
        sim_event_schedule_at(
            start + at, [](void*) { seen->push_back(std::string("look ").append(counter())); }, nullptr);
    }
    auto fired = [] { return run_mode ? sim_event_run_fired(&run, nullptr) : g_stepper.fired; };
    for(int extra = 3; extra > 0; extra -= fired() == kSteps) {
        switch(c.move) {
        case Move::Sleep:
            sim_cpu_set_wake_deadline(sim_clock_now_ns() + c.amount_ns);
            sim_cpu_wfi();
            sim_cpu_set_wake_deadline(UINT64_MAX);
            break;
        case Move::Advance:
            sim_clock_advance_ns(c.amount_ns);
            break;
        case Move::Reads:
            sim_cpu_get_cycle_count();
            break;
        }
        out.push_back(count());
    }
    if(!as_run) out.push_back(std::string("end ").append(count()));
    return out;
}

class SimEventRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(SimEventRuns, FireWhenAnEventThatSchedulesItselfWould) {
    sim_clock_set_quantum_ns(1000);
    std::vector<std::string> events = moved(GetParam(), false);
    std::vector<std::string> run = moved(GetParam(), true);
    // The event's own end is noted after the loop; the run's, at its last step.
    ASSERT_FALSE(events.empty());
    const std::string end = events.back();
    events.pop_back();
    auto at = std::find(run.begin(), run.end(), end);
    ASSERT_NE(at, run.end()) << "the wake step ran at " << end;
    run.erase(at);
    EXPECT_EQ(run, events);
}

const RunCase kRunCases[] = {
    {"LongSleeps", Move::Sleep, 100000},
    {"SleepsBetweenSteps", Move::Sleep, 500},
    {"Advances", Move::Advance, 3700},
    {"ReadsThatStepPastSteps", Move::Reads, 0},
};

INSTANTIATE_TEST_SUITE_P(Moves, SimEventRuns, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(SimEventRuns, AStoppedRunTellsWhenItsNextStepWasDue) {
    static SimEventRun run;
    const uint64_t start = sim_clock_now_ns();
    sim_event_run_start(&run, 1000, 250, 10, 0, nullptr, nullptr);
    sim_clock_advance_ns(1600);
    uint64_t last = 0;
    EXPECT_EQ(sim_event_run_fired(&run, &last), 3u);
    EXPECT_EQ(last, start + 1500);
    EXPECT_EQ(sim_event_run_stop(&run), start + 1750);
    sim_clock_advance_ns(5000);
    EXPECT_EQ(sim_event_run_fired(&run, nullptr), 3u) << "no step after the stop";
    EXPECT_EQ(sim_event_run_stop(&run), 0u);
}
