#include "hal_test.h"

#include <teko_hal_power.h>

namespace {

TEST(Power, InsomniaCountsHolders) {
    EXPECT_TRUE(teko_hal_power_sleep_available());
    teko_hal_power_insomnia_enter();
    teko_hal_power_insomnia_enter();
    EXPECT_FALSE(teko_hal_power_sleep_available());
    teko_hal_power_insomnia_exit();
    EXPECT_FALSE(teko_hal_power_sleep_available());
    teko_hal_power_insomnia_exit();
    EXPECT_TRUE(teko_hal_power_sleep_available());
}

TEST(Power, UnbalancedInsomniaIsFatal) {
    EXPECT_CRASH(teko_hal_power_insomnia_exit(), "teko_assert failed");
    EXPECT_CRASH(
        {
            for(int n = 0; n < 255; n++) teko_hal_power_insomnia_enter();
            teko_hal_power_insomnia_enter();
        },
        "teko_assert failed");
}

TEST(Power, ResetRestartsTheBoard) {
    EXPECT_EXIT(teko_hal_power_reset(), testing::ExitedWithCode(SIM_EXIT_CODE_RESET), "");
}

} // namespace
