// The settings menu over a table of eleven settings apps: the built ones and the stand-ins as the firmware lists
// them, or probes that note how they are called and may hide themselves.

#include <app_board.h>
#include <golden.h>

#include <about.h>
#include <brightness_settings_app.h>
#include <debug_app_list.h>
#include <settings_helpers/app_desc.h>
#include <settings_menu.h>
#include <sound_settings.h>
#include <stubs.h>
#include <teko_hal_nvm.h>
#include <time_settings.h>

#include <lvgl.h>

#include <core/check.h>

#include <set>
#include <string>

namespace {

struct Row {
    const char* name;
    const char* appid;
};

// The order is part of the tests: the cases in row_entry, the numbers in g_hidden and the key
// counts all rely on it. Sound is 4, Brightness 5, Time 6, About 9 and the debug app list 10, so a
// row put in between shifts them.
constexpr Row kRows[] = {
    {"Ble settings", "ble_settings"},       {"Wifi settings", "wifi_settings"},
    {"Matter settings", "matter_settings"}, {"Account settings", "account_settings"},
    {"Sound settings", "sound_settings"},   {"Brightness settings", "brightness_settings"},
    {"Time settings", "time_settings"},     {"Firmware Settings", "firmware_settings"},
    {"System Settings", "system_settings"}, {"About", "about"},
    {"Debug app list", "debug_app_list"},
};
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Probes: each call is noted with whether the GUI lock was free; the rows in g_hidden hide themselves.
bool g_probes = false;
// Holds places in kRows, counted from 0: {1, 4} hides Wifi and Sound. It has an effect only while
// g_probes is set.
std::set<size_t> g_hidden;
// Gets one entry per probe call, so its size also tells how often the menu asked the apps.
std::vector<bool> g_lock_free;

// A template because the table needs a plain function pointer for each row, with no room to pass
// the row's number. Each instance has its number built in.
template <size_t I> int32_t row_entry(void* argument) {
    SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument);
    // Stops the test if an entry is called without a descriptor, that is, to run the app and not
    // to describe it.
    teko_check(descriptor, "the menu only describes");
    if(!g_probes) {
        switch(I) {
        case 4:
            return sound_settings_entry(argument);
        case 5:
            return brightness_settings_entry(argument);
        case 6:
            return time_settings_entry(argument);
        case 9:
            return about_entry(argument);
        case 10:
            return debug_app_list_entry(argument);
        default:
            break;
        }
        static const char* const no_records[] = {nullptr};
        return velmora_stub_settings_app(kRows[I].name, kRows[I].appid, no_records, argument);
    }
    // The lock is only tried, and given back at once when obtained, so that the probe does not
    // keep the GUI locked after it returns.
    const bool free = lv_lock_isr() == LV_RESULT_OK;
    if(free) lv_unlock();
    g_lock_free.push_back(free);
    teko_string_set_str(descriptor->front_title, kRows[I].name);
    teko_string_set_str(descriptor->back_title, kRows[I].name);
    // Probes look at g_hidden alone and not at the Debug flag, so the debug app list shows in
    // probe mode without it.
    descriptor->display_in_menu = !g_hidden.count(I);
    return 0;
}

} // namespace

extern "C" {
// The number in row_entry and the two in kRows have to agree on each line, or a row would describe
// one app and start another.
const VelmoraInternalApplication VELMORA_SETTINGS_APPS[] = {
    {row_entry<0>, kRows[0].name, kRows[0].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<1>, kRows[1].name, kRows[1].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<2>, kRows[2].name, kRows[2].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<3>, kRows[3].name, kRows[3].appid, 8192, VelmoraInternalApplicationFlagDefault},
    {row_entry<4>, kRows[4].name, kRows[4].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<5>, kRows[5].name, kRows[5].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<6>, kRows[6].name, kRows[6].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<7>, kRows[7].name, kRows[7].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<8>, kRows[8].name, kRows[8].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<9>, kRows[9].name, kRows[9].appid, 4096, VelmoraInternalApplicationFlagDefault},
    {row_entry<10>, kRows[10].name, kRows[10].appid, 4096, VelmoraInternalApplicationFlagDefault},
};
// Taken from kRows, so a row added there needs its line in the table above as well.
const size_t VELMORA_SETTINGS_APPS_COUNT = kRowCount;
// The debug app list is only described here.
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {
    {nullptr, "Dummy", "dummy", 2048, VelmoraInternalApplicationFlagDefault}};
const size_t VELMORA_DEBUG_APPS_COUNT = 1;
}

namespace {

const board_test::AppRow kMenu = {"Settings menu", "settings_menu", settings_app};

class SettingsMenu : public board_test::AppBoard {
  protected:
    // The probe settings are globals and would otherwise stay on for the tests that expect the
    // real descriptions.
    void SetUp() override {
        AppBoard::SetUp();
        g_probes = false;
        g_hidden.clear();
        g_lock_free.clear();
    }
    // The row that Ok on the list's last position starts.
    std::string last_row() {
        // Eleven steps are enough to reach the end from any row, and the list stops there, so
        // extra steps do no harm when some rows are hidden.
        for(size_t i = 0; i < kRowCount; i++) press(InputKeyUp, 20);
        board_test::calls().replaced.clear();
        press(InputKeyOk);
        return board_test::calls().replaced.empty() ? "" : board_test::calls().replaced.back();
    }
    // Presses Ok on the current row and returns the name of the app asked for, or an empty string
    // if there was none. Older requests are cleared first. The menu keeps running, so a test can
    // move on and choose again.
    std::string chosen() {
        board_test::calls().replaced.clear();
        press(InputKeyOk);
        return board_test::calls().replaced.empty() ? "" : board_test::calls().replaced.back();
    }
};

TEST_F(SettingsMenu, TheTitleScreenOpensOnTheListOfTheAppsAsTheyDescribeThemselves) {
    // Volume and brightness are set before the start, so the state texts in the golden pictures
    // are fixed.
    board_test::calls().volume = 0.52f;
    board_test::calls().brightness = {BrightnessControlBrightnessModeManual, 40, 40};
    run_app(kMenu, nullptr, [&] {
        teko_delay_ms(600); // the icon's "enter" has played, the wave not yet
        EXPECT_TRUE(golden::matches("settings_start_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("settings_start_back", frame(GuiDisplayIdBack)));
        press(InputKeyBack);
        EXPECT_TRUE(board_test::calls().replaced.empty()) << "Back on the title screen does nothing";
        press(InputKeyOk, 500);
        // Down the list to Sound, then Brightness: the focused row shows its state text.
        for(int i = 0; i < 4; i++) press(InputKeyUp, 50);
        teko_delay_ms(500);
        EXPECT_TRUE(golden::matches("settings_list_sound_back", frame(GuiDisplayIdBack)));
        // One step further, from Sound at 4 to Brightness at 5.
        press(InputKeyUp, 500);
        EXPECT_TRUE(golden::matches("settings_list_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("settings_list_back", frame(GuiDisplayIdBack)));
        EXPECT_EQ("Brightness settings", chosen());
        EXPECT_EQ("About", last_row()) << "ten rows: the debug apps are hidden";
    });
}

TEST_F(SettingsMenu, TheDebugFlagListsTheDebugApps) {
    run_app(kMenu, nullptr, [&] {
        // The flag is set while the title screen is already up, so it has to be read when the list
        // opens and not when the app starts.
        teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        press(InputKeyStart, 300);
        EXPECT_EQ("Debug app list", last_row());
        teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
    });
}

// The argument selects the row for the first opening only; it must not stick when the list is
// opened again from the title screen.
TEST_F(SettingsMenu, AnAppIdArgumentOpensTheListOnItsRowOnce) {
    run_app(kMenu, "about", [&] {
        EXPECT_EQ("About", chosen());
        press(InputKeyBack, 300); // to the title screen
        press(InputKeyOk, 300);
        EXPECT_EQ("Ble settings", chosen()) << "a later visit starts on the first row";
    });
}

TEST_F(SettingsMenu, AnUnknownAppIdOpensTheListOnTheFirstRow) {
    run_app(kMenu, "no_such_app", [&] { EXPECT_EQ("Ble settings", chosen()); });
}

TEST_F(SettingsMenu, PositionsMapToTheRowsThatShow) {
    g_probes = true;
    // Nine rows are left, so place and number part ways: Time is number 6 but stands at position
    // 4. One step down gives Brightness, and the next passes over the hidden Sound to Account,
    // number 3.
    g_hidden = {1, 4};
    run_app(kMenu, "time_settings", [&] {
        EXPECT_EQ("Time settings", chosen());
        press(InputKeyDown, 20);
        EXPECT_EQ("Brightness settings", chosen());
        press(InputKeyDown, 20);
        EXPECT_EQ("Account settings", chosen());
        EXPECT_EQ("Debug app list", last_row());
    });
}

TEST_F(SettingsMenu, TheAppsDescribeThemselvesWhileTheGuiLockIsFree) {
    g_probes = true;
    run_app(kMenu, "about", [&] {
        press(InputKeyBack, 300);
        press(InputKeyOk, 300);
    });
    // The list is opened twice, by the argument and again by Ok, and all eleven apps are asked
    // each time: 22 calls. The count is checked first, so a missing call is told apart from a lock
    // that was held.
    ASSERT_EQ(2 * kRowCount, g_lock_free.size());
    EXPECT_EQ(std::vector<bool>(2 * kRowCount, true), g_lock_free);
}

} // namespace
