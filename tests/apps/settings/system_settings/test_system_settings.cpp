// System settings on the GUI board as a person uses it: shutting down with and without a USB cable (and a cable
// plugged in while the question shows), restarting after its pause, the power readings refreshed while shown, and
// every question opening on "Cancel".

#include <app_board.h>
#include <golden.h>
#include <storage_board.h>

#include "system_settings_i.h"

#include <core/kernel.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The app is walked through its menus by key presses, while the board's recorder plays the power
// service: tests set the cable state and the readings there and count the power-offs, reboots and
// reads that come back. What the person sees is checked by exact label texts and by pictures. A
// cable change takes two steps, the state and then the event that announces it; one test leaves
// out the event on purpose. Values put into the recorder are reset at the end of the tests that
// set them.
const board_test::AppRow kSystem = {"System Settings", "system_settings", system_settings_entry};

// Compares whole label texts, so a part of a longer text does not count, and "Power" and "POWER"
// are different.
bool shows(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(SystemSettingsText, ThePowerReadingsInTheirUnits) {
    PowerInfo info = {};
    info.charge = 87;
    info.is_charging = false;
    // Voltages go in as millivolts and currents as milliamperes: 3987 reads 3.99V, and -245,
    // halfway between two hundredths, reads -0.24A. The temperature is already in degrees and
    // keeps one decimal.
    info.voltage_battery = 3987.0f;
    info.current_battery = -245;
    info.voltage_usb = 0.0f;
    info.current_usb = 0;
    char text[256];
    system_settings_power_text(text, sizeof(text), &info, 24.56f);
    EXPECT_STREQ("#888888 Battery level:# 87%\n"
                 "#888888 State:# Discharging\n"
                 "#888888 Battery volt:# 3.99V\n"
                 "#888888 Battery curr:# -0.24A\n"
                 "#888888 Battery temp:# 24.6C\n"
                 "#888888 USB volt:# 0.00V\n"
                 "#888888 USB current:# 0.00A",
                 text);
}

class SystemApp : public board_test::AppBoard {
  protected:
    void run(const std::function<void()>& body) { run_app(kSystem, nullptr, body); }
    bool back_shows(const std::string& text) { return shows(shown_texts(GuiDisplayIdBack), text); }
    // From the main menu: "Power", then the row `downs` below "Shut down".
    void open_power_item(int downs) {
        press(InputKeyOk, 300);
        for(int i = 0; i < downs; i++) press(InputKeyUp); // Up moves down a list
        press(InputKeyOk, 300);
    }
    void plug_usb(bool connected) {
        board_test::calls().usb_connected = connected;
        // Published after the state is changed, so that a reader woken by the event finds the new
        // value.
        board_test::power_publish(PowerEventUsbConnectionStateUpdate);
        settle();
        teko_delay_ms(200);
    }
};

TEST_F(SystemApp, TheMenusLeadToThePowerActions) {
    run([&] {
        EXPECT_TRUE(back_shows("Power"));
        press(InputKeyOk, 300);
        EXPECT_TRUE(golden::matches("system_power_menu_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("system_power_menu_back", frame(GuiDisplayIdBack)));
        for(const char* item : {"Shut down", "Restart device", "Info", "POWER"}) EXPECT_TRUE(back_shows(item)) << item;
        press(InputKeyBack, 300);
        EXPECT_TRUE(back_shows("Power"));
        // The capitals are the power menu's own heading; its absence tells that the main menu is
        // back, where "Power" is a row.
        EXPECT_FALSE(back_shows("POWER"));
        press(InputKeyBack, 300);
        ASSERT_EQ(1u, board_test::calls().replaced.size());
        EXPECT_EQ("settings_menu system_settings", board_test::calls().replaced[0]);
    });
}

TEST_F(SystemApp, ShuttingDownAsksFirstWithCancelFocused) {
    run([&] {
        open_power_item(0);
        EXPECT_TRUE(golden::matches("system_shut_down_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("system_shut_down_back", frame(GuiDisplayIdBack)));
        EXPECT_TRUE(back_shows("SHUT DOWN"));
        press(InputKeyOk, 300); // "Cancel"
        // Ok alone must do no harm: the question opens on "Cancel", and nothing has been switched
        // off.
        EXPECT_EQ(0, board_test::calls().power_offs);
        EXPECT_TRUE(back_shows("Restart device"));
        EXPECT_FALSE(back_shows("SHUT DOWN"));
        press(InputKeyOk, 300); // "Shut down" again: the row chosen last keeps the focus
        press(InputKeyDown); // from "Cancel" to "Yes"
        press(InputKeyOk, 300);
        EXPECT_EQ(1, board_test::calls().power_offs);
        EXPECT_EQ(std::vector<bool>{true}, board_test::calls().front_sleep) << "dark before the power goes";
    });
}

TEST_F(SystemApp, AUsbCableHoldsTheShutDownUntilItIsOut) {
    // Set before the app starts, so that opening the item already finds the cable in.
    board_test::calls().usb_connected = true;
    run([&] {
        open_power_item(0);
        EXPECT_TRUE(golden::matches("system_unplug_usb_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("system_unplug_usb_back", frame(GuiDisplayIdBack)));
        plug_usb(false);
        EXPECT_TRUE(back_shows("Yes")) << "the question again";
        plug_usb(true);
        EXPECT_TRUE(back_shows("Unplug USB cable\nto continue")) << "plugged in while the question shows";
        // Back from the cable notice goes to the power menu, not to the question that was there
        // before it.
        press(InputKeyBack, 300);
        EXPECT_TRUE(back_shows("Restart device"));
        EXPECT_FALSE(back_shows("SHUT DOWN"));
    });
    // Put back after the app has ended, so that the cable does not outlast this test.
    board_test::calls().usb_connected = false;
}

TEST_F(SystemApp, AShutDownThePowerServiceRefusesShowsWhyAndWakesTheDisplay) {
    run([&] {
        open_power_item(0);
        // Plugged in with no news yet: only power_off's answer tells.
        board_test::calls().usb_connected = true;
        press(InputKeyDown);
        press(InputKeyOk, 500);
        EXPECT_EQ(0, board_test::calls().power_offs);
        // The display is put to sleep before the answer is known and has to be woken on a refusal;
        // the refused attempt is not counted in `power_offs`.
        EXPECT_EQ((std::vector<bool>{true, false}), board_test::calls().front_sleep);
        EXPECT_TRUE(back_shows("Unplug USB cable\nto continue"));
    });
    board_test::calls().usb_connected = false;
}

TEST_F(SystemApp, RestartWaitsItsPauseAndTheAppStillStops) {
    run([&] {
        open_power_item(1);
        EXPECT_TRUE(back_shows("Restart"));
        press(InputKeyOk, 300); // "Cancel"
        EXPECT_TRUE(back_shows("Info"));
        // "Cancel" left the focus on the restart row, so Ok alone opens the question again.
        press(InputKeyOk, 300);
        press(InputKeyDown);
        press(InputKeyOk, 100); // "Restart"
        EXPECT_TRUE(back_shows("Restarting device"));
        teko_delay_ms(2000);
        // About 2.1 s after the press nothing has happened yet; 600 ms later the reboot must be
        // there, which puts the pause between roughly 2.1 and 2.7 s.
        EXPECT_TRUE(board_test::calls().reboots.empty());
        teko_delay_ms(600);
        EXPECT_EQ(std::vector<PowerRebootMode>{PowerRebootNormal}, board_test::calls().reboots);
        press(InputKeyBack, 300);
        EXPECT_TRUE(back_shows("Restarting device")) << "no way back from a restart";
        // The recorder only notes the reboot, so the app lives on and must still obey the stop
        // signal.
        signal(0);
        EXPECT_TRUE(wait_for_end());
    });
}

TEST_F(SystemApp, InfoShowsTheReadingsAndRefreshesOnlyWhileShown) {
    PowerInfo& info = board_test::calls().power_info;
    info.charge = 64;
    info.is_charging = true;
    info.voltage_battery = 4012.0f;
    info.current_battery = 450;
    info.voltage_usb = 5020.0f;
    info.current_usb = 480;
    board_test::calls().battery_celsius = 27.3f;
    run([&] {
        open_power_item(2);
        EXPECT_TRUE(golden::matches("system_info_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("system_info_back", frame(GuiDisplayIdBack)));
        // Changed behind the app's back, without an event: only its own periodic read can bring
        // the new value to the screen, and that within 600 ms.
        board_test::calls().power_info.current_usb = 900;
        teko_delay_ms(600);
        const std::vector<std::string> texts = shown_texts(GuiDisplayIdBack);
        // The readings share one label, so the line is searched for within the text; 900 mA reads
        // 0.90A.
        EXPECT_NE(texts.end(), std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
                      return text.find("USB current:# 0.90A") != std::string::npos;
                  }));
        press(InputKeyBack, 300);
        // Counted after the screen has closed. The wait that follows is longer than the 600 ms in
        // which a refresh was seen above, so a timer left running would raise the count.
        const int reads = board_test::calls().power_reads;
        teko_delay_ms(1500);
        EXPECT_EQ(reads, board_test::calls().power_reads);
    });
    board_test::calls().power_info = {};
    board_test::calls().battery_celsius = 0.0f;
}

} // namespace
