// Input Test on the GUI board: short presses counted, the switch shown instead of replacing the app (which is
// pinned while it runs), a short Back clearing and a held Back ending it.

#include <app_board.h>
#include <golden.h>

#include <input_test_app.h>

#include <string>
#include <vector>

namespace {

const board_test::AppRow kTest = {"Input Test", "input_test", input_test_app, 2048};

class InputTestApp : public board_test::AppBoard {
  protected:
    std::string content() {
        const std::vector<std::string> texts = shown_texts(GuiDisplayIdBack);
        return texts.size() == 3 ? texts[1] : "";
    }
};

TEST_F(InputTestApp, CountsShortPressesAndShowsTheSwitch) {
    run_app(kTest, nullptr, [&] {
        EXPECT_EQ(std::vector<bool>{true}, board_test::calls().pins) << "the switch does not replace it";
        EXPECT_EQ("OK: 0   Start: 0\nEncoder: 0\nSwitch: --", content());
        for(InputKey key : {InputKeyOk, InputKeyOk, InputKeyStart, InputKeyUp, InputKeyDown, InputKeyDown,
                            InputKeyRight, InputKeyApps}) {
            press(key, 20);
        }
        key(InputKeyOk, InputTypeLong, 20);
        key(InputKeyStart, InputTypeRepeat, 50);
        EXPECT_EQ("OK: 2   Start: 1\nEncoder: -1\nSwitch: InputKeyApps", content());
        EXPECT_TRUE(golden::matches("input_test_back", frame(GuiDisplayIdBack)));
        press(InputKeyBack);
        EXPECT_EQ("OK: 0   Start: 0\nEncoder: 0\nSwitch: --", content());
        EXPECT_FALSE(app_ended());
        for(InputType type : {InputTypePress, InputTypeLong, InputTypeRelease}) key(InputKeyBack, type, 0);
        EXPECT_TRUE(wait_for_end());
        EXPECT_EQ((std::vector<bool>{true, false}), board_test::calls().pins);
    });
}

} // namespace
