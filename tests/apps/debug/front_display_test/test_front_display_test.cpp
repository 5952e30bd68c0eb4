// FrontDisplayTest on the GUI board: Chess in red first, the patterns and colours in their rings, the gradient's
// ramp, and the long Start that puts the display to sleep and wakes it, the app waking it when it ends asleep.

#include <app_board.h>
#include <golden.h>

#include <front_display_test_app.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const board_test::AppRow kTest = {"FrontDisplayTest", "front_display_test", front_display_test_app, 2048};

bool shows(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class FrontDisplayTestApp : public board_test::AppBoard {
  protected:
    bool back_shows(const std::string& text) { return shows(shown_texts(GuiDisplayIdBack), text); }
};

TEST_F(FrontDisplayTestApp, ChessInRedComesFirstAndOkStepsToTheGradientRamp) {
    run_app(kTest, nullptr, [&] {
        EXPECT_TRUE(golden::matches("front_display_test_chess_red_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("front_display_test_back", frame(GuiDisplayIdBack)));
        for(int i = 0; i < 7; i++) press(InputKeyOk, 50);
        EXPECT_TRUE(back_shows("Pattern: Gradient"));
        const sim_png::Image front = frame(GuiDisplayIdFront);
        EXPECT_TRUE(golden::matches("front_display_test_gradient_red_front", front));
        // Red at 1 + 255x/72 from dark on the left to bright on the right, the other channels dark.
        const auto red = [&](uint32_t x) { return front.pixels[(5 * front.width + x) * front.channels]; };
        EXPECT_EQ(1, red(0));
        EXPECT_EQ(128, red(36));
        EXPECT_EQ(252, red(71));
        EXPECT_EQ(0, front.pixels[(5 * front.width + 36) * front.channels + 1]);
    });
}

TEST_F(FrontDisplayTestApp, PatternsAndColoursRunInRings) {
    run_app(kTest, nullptr, [&] {
        press(InputKeyUp);
        EXPECT_TRUE(back_shows("Color: Black")) << "Up from the first colour goes to the last";
        press(InputKeyDown);
        press(InputKeyDown);
        EXPECT_TRUE(back_shows("Color: Green"));
        // Every pattern, the moving and random ones for a few frames each, then Chess again.
        for(int i = 0; i < 14; i++) press(InputKeyStart, 60);
        EXPECT_TRUE(back_shows("Pattern: Chess"));
    });
}

TEST_F(FrontDisplayTestApp, ALongStartPutsTheDisplayToSleepAndWakesIt) {
    run_app(kTest, nullptr, [&] {
        for(InputType type : {InputTypePress, InputTypeLong, InputTypeRelease}) key(InputKeyStart, type, 0);
        teko_delay_ms(100);
        EXPECT_EQ(std::vector<bool>{true}, board_test::calls().front_sleep);
        for(InputType type : {InputTypePress, InputTypeLong, InputTypeRelease}) key(InputKeyStart, type, 0);
        teko_delay_ms(100);
        EXPECT_EQ((std::vector<bool>{true, false}), board_test::calls().front_sleep);
        EXPECT_TRUE(back_shows("Pattern: Chess")) << "a long Start is not a short one";
    });
}

TEST_F(FrontDisplayTestApp, EndingWhileTheDisplaySleepsWakesIt) {
    run_app(kTest, nullptr, [&] {
        for(InputType type : {InputTypePress, InputTypeLong, InputTypeRelease}) key(InputKeyStart, type, 0);
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
        EXPECT_EQ((std::vector<bool>{true, false}), board_test::calls().front_sleep);
    });
}

} // namespace
