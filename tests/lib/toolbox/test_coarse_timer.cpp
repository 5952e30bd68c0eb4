/*
 * Runs a coarse timer inside the simulator twice, once from tick zero and once just before the
 * 32-bit tick counter overflows, and expects identical expiry and elapsed time.
 */
#include <toolbox/coarse_timer.h>

#include <sim_test.h>

#include <gtest/gtest.h>

namespace {

TEST(CoarseTimer, ExpiresAfterItsTicksAlsoAcrossTheWrap) {
    // Starting at 0xFFFFFFF8 leaves 8 ticks before the wrap, so the 9 ms step lands on tick 1 and
    // the elapsed time must still read 9.
    for(uint32_t initial_tick : {0u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(initial_tick);
        sim_test::Options options;
        options.initial_tick = initial_tick;
        sim_test::run(
            [] {
                EXPECT_TRUE(coarse_timer_is_expired(coarse_timer_create(0)));

                const CoarseTimer timer = coarse_timer_create(10);
                EXPECT_FALSE(coarse_timer_is_expired(timer));
                EXPECT_EQ(coarse_timer_get_elapsed(timer), 0u);
                sim_test::advance_ms(9);
                EXPECT_FALSE(coarse_timer_is_expired(timer));
                EXPECT_EQ(coarse_timer_get_elapsed(timer), 9u);
                sim_test::advance_ms(1);
                EXPECT_TRUE(coarse_timer_is_expired(timer));
                sim_test::advance_ms(5);
                EXPECT_TRUE(coarse_timer_is_expired(timer));
                EXPECT_EQ(coarse_timer_get_elapsed(timer), 15u);
            },
            options);
    }
}

} // namespace
