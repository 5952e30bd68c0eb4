// Brightness settings on the GUI board: the Mode and Level list on both displays with the status lights white
// while it is open, Auto hiding Level, the level's steps and bounds, changes made elsewhere (with an edit under
// way), Back, and the state text the settings menu shows.

#include <app_board.h>
#include <golden.h>

#include "brightness_settings_app_i.h"

#include <settings_helpers/app_desc.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const board_test::AppRow kBrightness = {"Brightness settings", "brightness_settings", brightness_settings_entry};
// Manual states in these tests carry the same number twice; only Auto states set the two apart, as
// {Auto, 30, 70} does below.
constexpr BrightnessControlState kManual40 = {BrightnessControlBrightnessModeManual, 40, 40};

bool shows(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class BrightnessApp : public board_test::AppBoard {
  protected:
    // The running log of what the app has asked of the brightness control. It is not emptied
    // between steps, so a later check lists the earlier requests too.
    const std::vector<std::string>& requests() { return board_test::calls().brightness_requests; }
};

TEST_F(BrightnessApp, TheListShowsModeAndLevelWhileTheLightsGlowWhite) {
    board_test::calls().brightness = kManual40;
    run_app(kBrightness, nullptr, [&] {
        EXPECT_TRUE(golden::matches("brightness_manual_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("brightness_manual_back", frame(GuiDisplayIdBack)));
        EXPECT_EQ(std::vector<std::string>{"preset 1 #FFFFFFFF"}, board_test::calls().lights);
        // Opening the list only reads the state; a request here would mean that the app changes
        // the brightness just by being shown.
        EXPECT_TRUE(requests().empty());
    });
    // Checked after run_app returns, because the second preset is sent only as the app ends.
    EXPECT_EQ((std::vector<std::string>{"preset 1 #FFFFFFFF", "preset 0 #00000000"}), board_test::calls().lights)
        << "the lights go out when the app ends";
}

TEST_F(BrightnessApp, AutoHidesLevelAndManualBringsBackTheLastLevel) {
    board_test::calls().brightness = kManual40;
    run_app(kBrightness, nullptr, [&] {
        press(InputKeyOk); // edit Mode
        press(InputKeyUp);
        EXPECT_EQ(std::vector<std::string>{"auto"}, requests());
        EXPECT_TRUE(golden::matches("brightness_auto_back", frame(GuiDisplayIdBack)));
        EXPECT_FALSE(shows(shown_texts(GuiDisplayIdFront), "Level"));
        // Mode is still being edited, so Down switches it back. The request carries 40 again,
        // which shows that the level outlived the time in Auto.
        press(InputKeyDown);
        EXPECT_EQ((std::vector<std::string>{"auto", "manual 40"}), requests());
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdFront), "Level"));
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "Level"));
    });
}

TEST_F(BrightnessApp, TheLevelStepsByFiveAndStaysWithinItsRange) {
    // Starting at 95 leaves one step to the top: the first Up asks for 100 and the second asks for
    // nothing.
    board_test::calls().brightness = {BrightnessControlBrightnessModeManual, 95, 95};
    run_app(kBrightness, nullptr, [&] {
        press(InputKeyUp); // to Level
        press(InputKeyOk);
        press(InputKeyUp);
        press(InputKeyUp);
        EXPECT_EQ(std::vector<std::string>{"manual 100"}, requests()) << "nothing past 100";
        // Twenty steps of five lead from 100 to 0 and the twenty-first has nowhere to go. With the
        // earlier "manual 100" that makes 1 + 20 = 21 requests, where a repeated "manual 0" would
        // make 22.
        for(int i = 0; i < 21; i++) press(InputKeyDown, 10);
        // The presses come only 10 ms apart, so the app gets time to work through them before the
        // log is read.
        teko_delay_ms(100);
        EXPECT_EQ("manual 0", requests().back());
        EXPECT_EQ(21u, requests().size()) << "nothing below 0";
    });
}

TEST_F(BrightnessApp, AChangeMadeElsewhereUpdatesBothLists) {
    board_test::calls().brightness = kManual40;
    run_app(kBrightness, nullptr, [&] {
        board_test::set_brightness_elsewhere({BrightnessControlBrightnessModeManual, 70, 70});
        teko_delay_ms(100);
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdFront), "70 %"));
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "70 %"));
        // Level leaves the list although its numbers are still in the state: the mode alone
        // decides whether the row shows.
        board_test::set_brightness_elsewhere({BrightnessControlBrightnessModeAuto, 30, 70});
        teko_delay_ms(100);
        EXPECT_FALSE(shows(shown_texts(GuiDisplayIdBack), "Level"));
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "Auto"));
        // Answering an outside change with a request of its own would set the app against whoever
        // made the change, so following must leave the log empty.
        EXPECT_TRUE(requests().empty()) << "the app only follows";
    });
}

TEST_F(BrightnessApp, AutoFromElsewhereWhileLevelIsEditedMovesTheEditToMode) {
    board_test::calls().brightness = kManual40;
    run_app(kBrightness, nullptr, [&] {
        press(InputKeyUp); // to Level
        press(InputKeyOk);
        // The row under edit vanishes here, so the edit has to move to a row that still exists.
        board_test::set_brightness_elsewhere({BrightnessControlBrightnessModeAuto, 40, 40});
        teko_delay_ms(100);
        // Down now edits Mode, back to Manual, where it would have lowered the hidden Level.
        press(InputKeyDown);
        // An edit left on the hidden Level would have asked for 35, one step below 40. Switching
        // Mode to Manual keeps the level and gives this single request.
        EXPECT_EQ(std::vector<std::string>{"manual 40"}, requests());
    });
}

TEST_F(BrightnessApp, BackEndsAnEditFirstThenLeavesToTheSettingsMenu) {
    board_test::calls().brightness = kManual40;
    run_app(kBrightness, nullptr, [&] {
        press(InputKeyOk);
        // The first Back only closes the edit, so nothing is handed over yet; the second one
        // leaves and names this app to the settings menu.
        press(InputKeyBack);
        EXPECT_TRUE(board_test::calls().replaced.empty());
        press(InputKeyBack, 300);
        EXPECT_EQ(std::vector<std::string>{"settings_menu brightness_settings"}, board_test::calls().replaced);
    });
}

TEST_F(BrightnessApp, TheSettingsMenuShowsAutoOrTheManualLevel) {
    // In Auto the numbers do not reach the text, so 20 and 55 differ to show that neither leaks
    // in. Level 0 must still read "0%" and not come out empty.
    const struct {
        BrightnessControlState state;
        const char* extra;
    } cases[] = {
        {{BrightnessControlBrightnessModeAuto, 20, 55}, "Auto"},
        {{BrightnessControlBrightnessModeManual, 55, 55}, "55%"},
        {{BrightnessControlBrightnessModeManual, 0, 0}, "0%"},
    };
    run_app(kBrightness, nullptr, [&] {
        for(const auto& c : cases) {
            board_test::set_brightness_elsewhere(c.state);
            SettingsAppDescriptor* descriptor = settings_app_descriptor_alloc();
            // The entry that run_app starts as the app is called here with a descriptor: it fills
            // in the menu texts and returns. A fresh descriptor for each case keeps one case's
            // text out of the next.
            brightness_settings_entry(descriptor);
            EXPECT_STREQ(c.extra, teko_string_get_cstr(descriptor->menu_extra));
            EXPECT_STREQ("Brightness", teko_string_get_cstr(descriptor->front_title));
            settings_app_descriptor_free(descriptor);
        }
    });
}

} // namespace
