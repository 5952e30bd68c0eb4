// AnimTest on the GUI board: the train 190 px to the left of the tracks at first, ten steps of a tenth making one
// pixel, and both Back and the desktop's stop ending it.

#include <app_board.h>
#include <golden.h>

#include <anim_test_app.h>

namespace {

const board_test::AppRow kTest = {"AnimTest", "anim_test", anim_test_app, 2048};

class AnimTestApp : public board_test::AppBoard {
  protected:
    void presses(InputKey key, int count) {
        for(int i = 0; i < count; i++) press(key, 20);
        teko_delay_ms(100);
    }
};

TEST_F(AnimTestApp, TenStepsOfATenthMoveTheTrainOnePixel) {
    run_app(kTest, nullptr, [&] {
        teko_delay_ms(300);
        const sim_png::Image start = frame(GuiDisplayIdFront);
        EXPECT_TRUE(golden::matches("anim_test_start_front", start));
        presses(InputKeyUp, 5);
        const sim_png::Image half = frame(GuiDisplayIdFront);
        presses(InputKeyUp, 5);
        const sim_png::Image tenths = frame(GuiDisplayIdFront);
        presses(InputKeyDown, 10);
        EXPECT_EQ(start.pixels, frame(GuiDisplayIdFront).pixels) << "back where it began";
        press(InputKeyOk); // steps of a whole pixel
        presses(InputKeyUp, 1);
        const sim_png::Image whole = frame(GuiDisplayIdFront);
        EXPECT_EQ(tenths.pixels, whole.pixels);
        EXPECT_NE(start.pixels, whole.pixels);
        EXPECT_NE(half.pixels, start.pixels);
        EXPECT_NE(half.pixels, whole.pixels);
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

TEST_F(AnimTestApp, TheDesktopsStopEndsIt) {
    run_app(kTest, nullptr, [&] {
        EXPECT_FALSE(signal(1)) << "no exit animation";
        EXPECT_FALSE(app_ended());
        EXPECT_TRUE(signal(0));
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
