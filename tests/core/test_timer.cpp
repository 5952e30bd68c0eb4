#include <core/kernel.h>
#include <core/log.h>
#include <core/timer.h>

#include <FreeRTOS.h>
#include <task.h>

#include <sim_test.h>

#include <crash_test.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kLine = 12;

struct Calls {
    std::vector<uint32_t> at;
    std::vector<std::string> on;
};

void record(void* context) {
    auto* calls = static_cast<Calls*>(context);
    calls->at.push_back(teko_get_tick());
    calls->on.push_back(pcTaskGetName(nullptr));
}

class Timer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct ScheduleCase {
    const char* name;
    TekoTimerType type;
    uint32_t period;
    uint32_t restart_at; // 0: never
    uint32_t restart_period;
    uint32_t watch_until;
    std::vector<uint32_t> expected;
};

class TimerSchedule : public Timer, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(TimerSchedule, FiresOnTheTimerServiceAsScheduled) {
    const ScheduleCase& c = GetParam();
    Calls calls;
    sim_test::run([&] {
        TekoTimer* timer = teko_timer_alloc(record, c.type, &calls);
        ASSERT_EQ(TekoStatusOk, teko_timer_start(timer, c.period));
        if(c.restart_at) {
            sim_test::advance_ms(c.restart_at);
            ASSERT_EQ(TekoStatusOk, teko_timer_start(timer, c.restart_period));
            sim_test::advance_ms(c.watch_until - c.restart_at);
        } else {
            sim_test::advance_ms(c.watch_until);
        }
        teko_timer_free(timer);
    });
    EXPECT_EQ(c.expected, calls.at);
    for(const std::string& name : calls.on) EXPECT_EQ("TimersSrv", name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerSchedule,
    ::testing::Values(ScheduleCase{"OnceStaysDormant", TekoTimerTypeOnce, 30, 0, 0, 200, {30}},
                      ScheduleCase{"PeriodicRepeats", TekoTimerTypePeriodic, 40, 0, 0, 170, {40, 80, 120, 160}},
                      // A start on a running timer restarts its period from the call.
                      ScheduleCase{
                          "PeriodicRestarted", TekoTimerTypePeriodic, 100, 250, 100, 480, {100, 200, 350, 450}},
                      ScheduleCase{"OnceStartedAgain", TekoTimerTypeOnce, 50, 120, 20, 300, {50, 140}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Timer, StopOnADormantOrRunningTimerIsOk) {
    Calls calls;
    sim_test::run([&] {
        TekoTimer* timer = teko_timer_alloc(record, TekoTimerTypePeriodic, &calls);
        EXPECT_EQ(TekoStatusOk, teko_timer_stop(timer));
        teko_timer_start(timer, 10);
        sim_test::advance_ms(25);
        EXPECT_EQ(TekoStatusOk, teko_timer_stop(timer));
        sim_test::advance_ms(100);
        teko_timer_free(timer);
    });
    EXPECT_EQ((std::vector<uint32_t>{10, 20}), calls.at);
}

// The caller outranks the timer service, so at tick 20 an expiry is due but may not be handled yet.
TEST_F(Timer, NoCallbackAfterFreeReturnsEvenWhenJustExpired) {
    struct Watch {
        bool freed = false;
        int calls = 0;
        int calls_after_free = 0;
    } watch;
    sim_test::run([&] {
        TekoTimer* timer = teko_timer_alloc(
            [](void* context) {
                auto* w = static_cast<Watch*>(context);
                w->calls++;
                if(w->freed) w->calls_after_free++;
            },
            TekoTimerTypePeriodic, &watch);
        teko_timer_start(timer, 10);
        teko_delay_tick(20);
        teko_timer_free(timer);
        watch.freed = true;
        sim_test::advance_ms(100);
    });
    EXPECT_GE(watch.calls, 1);
    EXPECT_EQ(0, watch.calls_after_free);
}

void in_interrupt(std::function<void()> routine) {
    sim_test::set_irq(kLine, std::move(routine));
    sim_test::raise_irq(kLine);
    sim_test::clear_irq(kLine);
}

TEST_F(Timer, MisuseIsFatal) {
    EXPECT_CRASH(sim_test::run([] { teko_timer_alloc(nullptr, TekoTimerTypeOnce, nullptr); }), "teko_check failed");
    EXPECT_CRASH(
        sim_test::run([] { teko_timer_start(teko_timer_alloc(record, TekoTimerTypeOnce, nullptr), TekoWaitForever); }),
        "teko_check failed");
    EXPECT_CRASH(sim_test::run([] { teko_timer_stop(nullptr); }), "teko_check failed");
    EXPECT_CRASH(sim_test::run([] {
                     TekoTimer* timer = teko_timer_alloc(record, TekoTimerTypeOnce, nullptr);
                     in_interrupt([timer] { teko_timer_start(timer, 5); });
                 }),
                 "teko_check failed");
    EXPECT_CRASH(sim_test::run([] { in_interrupt([] { teko_timer_flush(); }); }), "teko_check failed");
}

} // namespace
