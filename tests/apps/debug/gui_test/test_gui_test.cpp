// Gui Test on the GUI board: each kind of value row changed once, each change logged as the row tells it, and
// Back ending an edit before it ends the app.

#include <app_board.h>
#include <golden.h>

#include <gui_test_app.h>

#include <string>
#include <vector>

namespace {

const board_test::AppRow kTest = {"Gui Test", "gui_test", gui_test_app, 4096};

class GuiTestApp : public board_test::AppBoard {};

TEST_F(GuiTestApp, EachRowsChangeIsLogged) {
    const char* const logged[] = {
        "GuiTest: Mode set: Tx",          "GuiTest: Channel set: 2440", "GuiTest: Power set: 2",
        "GuiTest: Data rate set: 2 Mbps", "GuiTest: Time set: 0:05",    "GuiTest: Value set: 1",
        "GuiTest: Switch set: ON",
    };
    run_app(kTest, nullptr, [&] {
        EXPECT_TRUE(golden::matches("gui_test_front", frame(GuiDisplayIdFront)));
        for(size_t row = 0; row < 7; row++) {
            press(InputKeyOk, 20); // edit
            press(InputKeyUp, 20);
            press(InputKeyOk, 20); // done
            press(InputKeyUp, 20); // the next row
        }
        const std::vector<std::string> lines = log_lines('I');
        std::vector<std::string> changes;
        for(const std::string& line : lines) {
            if(line.rfind("GuiTest: ", 0) == 0) changes.push_back(line);
        }
        EXPECT_EQ(std::vector<std::string>(std::begin(logged), std::end(logged)), changes);
    });
}

TEST_F(GuiTestApp, BackEndsAnEditFirstThenTheApp) {
    run_app(kTest, nullptr, [&] {
        press(InputKeyOk);
        press(InputKeyBack, 200);
        EXPECT_FALSE(app_ended());
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
