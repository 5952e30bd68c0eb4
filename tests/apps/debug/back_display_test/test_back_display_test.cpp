// BackDisplayTest on the GUI board: Fill at 100 % first, the grey ring (Up from white to black), and every
// pattern drawn at white and at black, where the grey noise has no level below black to choose from.

#include <app_board.h>
#include <golden.h>

#include <back_display_test_app.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const board_test::AppRow kTest = {"BackDisplayTest", "back_display_test", back_display_test, 4096};

bool dark(const sim_png::Image& image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](uint8_t v) { return v == 0; });
}

class BackDisplayTestApp : public board_test::AppBoard {
  protected:
    std::string front_text() {
        const std::vector<std::string> texts = shown_texts(GuiDisplayIdFront);
        return texts.empty() ? "" : texts[0];
    }
};

TEST_F(BackDisplayTestApp, FillAtFullComesFirstAndUpGoesToBlack) {
    run_app(kTest, nullptr, [&] {
        EXPECT_EQ("Color: 100%\nPattern: Fill", front_text());
        EXPECT_TRUE(golden::matches("back_display_test_100_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("back_display_test_100_back", frame(GuiDisplayIdBack)));
        press(InputKeyUp);
        EXPECT_EQ("Color: 0%\nPattern: Fill", front_text());
        EXPECT_TRUE(dark(frame(GuiDisplayIdBack)));
        press(InputKeyDown);
        press(InputKeyDown);
        EXPECT_EQ("Color: 93%\nPattern: Fill", front_text());
    });
}

TEST_F(BackDisplayTestApp, EveryPatternDrawsAtWhiteAndAtBlack) {
    run_app(kTest, nullptr, [&] {
        for(uint32_t pattern = 0; pattern < BACK_DISPLAY_TEST_PATTERN_COUNT; pattern++) {
            EXPECT_EQ(std::string("Color: 100%\nPattern: ") + back_display_test_pattern_name(pattern), front_text());
            press(InputKeyUp, 60);
            press(InputKeyDown, 60);
            press(InputKeyOk, 20);
        }
        EXPECT_EQ("Color: 100%\nPattern: Fill", front_text()) << "the patterns run in a ring";
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
