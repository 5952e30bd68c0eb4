/*
 * Checks timers that turn microseconds into CPU cycles and compare them with the running cycle
 * counter, both polled directly and through a wait on a condition. The core clock is fixed before
 * each test, since the cycle figures follow from it. A counting condition shows how often the wait
 * polled and lets each case choose when it comes true.
 */
#include <sim_test.h>
#include <teko_hal_cpu.h>
#include <teko_hal_precise_timer.h>

#include <gtest/gtest.h>

namespace {

struct Countdown {
    int calls = 0;
    int true_from = 0; // 0: never
};

bool countdown_condition(void* context) {
    auto* countdown = static_cast<Countdown*>(context);
    countdown->calls++;
    // With true_from 5, calls 1 to 4 return false and the fifth returns true.
    return countdown->true_from && countdown->calls >= countdown->true_from;
}

class PreciseTimerTest : public testing::Test {
  protected:
    void SetUp() override {
        sim_cpu_set_core_clock_hz(160000000); // as after the clock set-up
    }
};

TEST_F(PreciseTimerTest, ExpiresAfterItsCycles) {
    sim_test::run([] {
        const PreciseTimer timer = precise_timer_create(500);
        // At 160 MHz a microsecond is 160 cycles, so 500 give 80000.
        EXPECT_EQ(timer.timeout, 500u * teko_hal_cpu_get_cycles_per_us());
        EXPECT_FALSE(precise_timer_is_expired(timer));
        sim_test::advance_ms(1);
        EXPECT_TRUE(precise_timer_is_expired(timer));
        EXPECT_TRUE(precise_timer_is_expired(precise_timer_create(0)));
    });
}

TEST_F(PreciseTimerTest, WaitForReportsWhetherTheConditionHeldInTime) {
    sim_test::run([] {
        Countdown soon{0, 5};
        EXPECT_TRUE(precise_timer_wait_for(precise_timer_create(1000), countdown_condition, &soon));
        EXPECT_EQ(soon.calls, 5);

        Countdown never{0, 0};
        const PreciseTimer timer = precise_timer_create(200);
        EXPECT_FALSE(precise_timer_wait_for(timer, countdown_condition, &never));
        EXPECT_GT(never.calls, 0);
        EXPECT_GE(teko_hal_cpu_get_cycle_count() - timer.start, timer.timeout);

        // The condition holds, but only after the deadline.
        Countdown late{0, 1};
        // A timeout of 0 has expired at once, so the wait fails although its single poll returned
        // true.
        EXPECT_FALSE(precise_timer_wait_for(precise_timer_create(0), countdown_condition, &late));
        EXPECT_EQ(late.calls, 1);
    });
}

TEST_F(PreciseTimerTest, TimeoutBeyond32BitCyclesIsFatal) {
    // The largest timeout whose cycles fit 32 bits: at 160 cycles per microsecond 26843545, and
    // one more would overflow.
    const uint32_t limit = UINT32_MAX / teko_hal_cpu_get_cycles_per_us();
    EXPECT_DEATH(precise_timer_create(limit + 1), "");
}

} // namespace
