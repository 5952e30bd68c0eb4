// The debug app list on the GUI board over the debug apps' table: the seven rows, each started by its name (the
// names with blanks too), Back to the settings menu, and the row in the settings menu only with the Debug flag.

#include <app_board.h>
#include <golden.h>

#include <applications.h>
#include <debug_app_list.h>
#include <settings_helpers/app_desc.h>
#include <teko_hal_nvm.h>

#include <string>
#include <vector>

extern "C" {
// A small app table stands in the program under the name and C linkage the list app uses, so the
// rows on screen come from here. The tests drive the app through key presses and read the outcome
// from the board's call recorder: pressing Ok on a row leaves that row's name in `replaced`. The
// first field is null in each row, as the tests check only which name was asked for. The order of
// the rows matters, because the first test walks down the list and compares the names in sequence.
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {
    {nullptr, "AnimTest", "anim_test", 2048, VelmoraInternalApplicationFlagDefault},
    {nullptr, "Input Test", "input_test", 2048, VelmoraInternalApplicationFlagDefault},
    {nullptr, "Gui Test", "gui_test", 4096, VelmoraInternalApplicationFlagDefault},
    {nullptr, "LightSensorTest", "light_sensor_test", 2048, VelmoraInternalApplicationFlagDefault},
    {nullptr, "FrontDisplayTest", "front_display_test", 2048, VelmoraInternalApplicationFlagDefault},
    {nullptr, "BackDisplayTest", "back_display_test", 4096, VelmoraInternalApplicationFlagDefault},
    {nullptr, "Dummy", "dummy", 2048, VelmoraInternalApplicationFlagDefault},
};
// Kept equal to the number of rows above: it is the bound of the test's walk as well.
const size_t VELMORA_DEBUG_APPS_COUNT = 7;
}

namespace {

const board_test::AppRow kList = {"Debug app list", "debug_app_list", debug_app_list_entry};

class DebugAppList : public board_test::AppBoard {};

TEST_F(DebugAppList, EachRowStartsItsAppByName) {
    run_app(kList, nullptr, [&] {
        EXPECT_TRUE(golden::matches("debug_app_list_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("debug_app_list_back", frame(GuiDisplayIdBack)));
        std::vector<std::string> started;
        for(size_t row = 0; row < VELMORA_DEBUG_APPS_COUNT; row++) {
            // Cleared before each Ok, so that a press which starts nothing yields an empty string
            // and not the name of the row before.
            board_test::calls().replaced.clear();
            press(InputKeyOk);
            started.push_back(board_test::calls().replaced.empty() ? "" : board_test::calls().replaced.back());
            // Up goes one row down the list, to the app that the next Ok should start.
            press(InputKeyUp, 20);
        }
        EXPECT_EQ((std::vector<std::string>{"AnimTest", "Input Test", "Gui Test", "LightSensorTest", "FrontDisplayTest",
                                            "BackDisplayTest", "Dummy"}),
                  started);
    });
}

TEST_F(DebugAppList, BackLeavesToTheSettingsMenuWithTheListSelected) {
    run_app(kList, nullptr, [&] {
        press(InputKeyBack, 300);
        EXPECT_EQ(std::vector<std::string>{"settings_menu debug_app_list"}, board_test::calls().replaced);
    });
}

TEST_F(DebugAppList, ItIsListedOnlyWithTheDebugFlag) {
    run_app(kList, nullptr, [&] {
        for(bool flag : {false, true}) {
            if(flag) teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
            else teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
            // A new descriptor is filled after each change of the flag, as `display_in_menu` is
            // set when the entry function runs.
            SettingsAppDescriptor* descriptor = settings_app_descriptor_alloc();
            debug_app_list_entry(descriptor);
            EXPECT_EQ(flag, descriptor->display_in_menu);
            EXPECT_STREQ("Debug apps", teko_string_get_cstr(descriptor->back_title));
            settings_app_descriptor_free(descriptor);
        }
        // The loop ends with the flag set, so it is cleared here to keep it from outlasting the
        // test.
        teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
    });
}

} // namespace
