// The Off position's app: the turn-off animation once, then its hold on the awake state released until the
// switch leaves Off, and taken back then.

#include <app_board.h>

#include <soft_off.h>

#include <core/kernel.h>

#include <algorithm>
#include <filesystem>

namespace {

const board_test::AppRow kSoftOff = {"Software Power Off", "soft_off", soft_off_app, 2048};
// The animation's frames at its frame rate, and some time for the last one to be drawn.
constexpr uint32_t kAnimationMs = 21 * 1000 / 24 + 200;

class SoftOff : public board_test::AppBoard {};

TEST_F(SoftOff, TheScreensMaySleepOnlyOnceTheAnimationHasPlayed) {
    run_app(kSoftOff, nullptr, [&] {
        EXPECT_EQ(std::vector<size_t>{0}, board_test::calls().priorities);
        teko_delay_ms(kAnimationMs / 2);
        EXPECT_EQ(0, board_test::calls().low_power_unlocks) << "still playing";
        teko_delay_ms(kAnimationMs);
        EXPECT_EQ(1, board_test::calls().low_power_unlocks);
        teko_delay_ms(5000);
        EXPECT_EQ(1, board_test::calls().low_power_unlocks) << "once";
        EXPECT_EQ(0, board_test::calls().low_power_locks);
        EXPECT_TRUE(signal(0));
        EXPECT_TRUE(wait_for_end());
        EXPECT_EQ(1, board_test::calls().low_power_locks) << "the arbiter's count back to one";
    });
}

TEST_F(SoftOff, LeavingDuringTheAnimationLeavesTheCountAlone) {
    run_app(kSoftOff, nullptr, [&] {
        teko_delay_ms(200);
        EXPECT_TRUE(signal(0));
        EXPECT_TRUE(wait_for_end());
        teko_delay_ms(kAnimationMs);
    });
    EXPECT_EQ(0, board_test::calls().low_power_unlocks);
    EXPECT_EQ(0, board_test::calls().low_power_locks);
}

TEST_F(SoftOff, WithoutItsAnimationTheScreensStillSleep) {
    run_app(
        kSoftOff, nullptr,
        [&] {
            EXPECT_EQ(1, board_test::calls().low_power_unlocks);
            const std::vector<std::string> warnings = log_lines('W');
            EXPECT_NE(warnings.end(),
                      std::find(warnings.begin(), warnings.end(), "SoftOff: No turn-off animation to play"));
        },
        [&] { std::filesystem::remove(host_path(2, "apps_assets/soft_off/animations/turn_off_72x16.anim")); });
    EXPECT_EQ(1, board_test::calls().low_power_locks);
}

} // namespace
