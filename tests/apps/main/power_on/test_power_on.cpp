// The start-up app: nothing drawn when the desktop takes over quickly, "Starting..." when it is slow, and on the
// first start the welcome screen until a key, or the power-off after 15 minutes without one.

#include <app_board.h>
#include <golden.h>

#include <power_on.h>

#include <core/kernel.h>

#include <filesystem>
#include <fstream>

namespace {

// Runs the start-up app on the test board and plays the desktop's part by sending signal 0 for the
// hand-over. Whether a start is the first one hangs on a marker file: seen_before() creates it
// ahead of the app, and the welcome tests leave it out and check whether the app wrote it. The
// board's counters show whether the app asked for a power-off.
const board_test::AppRow kPowerOn = {"Power On", "power_on", power_on_app, 2048};

// Each byte of each pixel has to be 0; an image without pixels counts as dark here.
bool dark(const sim_png::Image& image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](uint8_t v) { return v == 0; });
}

class PowerOn : public board_test::AppBoard {
  protected:
    std::string marker() { return host_path(2, "apps_data/power_on/done.txt"); }
    // The folder comes first because ofstream does not create one. An empty file is enough, as its
    // presence alone marks the welcome as seen.
    void seen_before() {
        std::filesystem::create_directories(host_path(2, "apps_data/power_on"));
        std::ofstream(marker()) << "";
    }
};

TEST_F(PowerOn, AQuickHandOverDrawsNothingAndEndsAtOnce) {
    run_app(
        kPowerOn, nullptr,
        [&] {
            EXPECT_TRUE(signal(0));
            EXPECT_TRUE(wait_for_end(100));
            EXPECT_TRUE(dark(frame(GuiDisplayIdFront)));
            EXPECT_TRUE(dark(frame(GuiDisplayIdBack)));
        },
        [&] { seen_before(); });
}

TEST_F(PowerOn, ASlowHandOverShowsStarting) {
    run_app(
        kPowerOn, nullptr,
        [&] {
            // With the next wait this brackets the half second: 400 ms is still dark, 400 + 300 =
            // 700 ms shows the text.
            teko_delay_ms(400);
            EXPECT_TRUE(dark(frame(GuiDisplayIdBack))) << "not before half a second";
            teko_delay_ms(300);
            EXPECT_TRUE(golden::matches("power_on_starting_front", frame(GuiDisplayIdFront)));
            EXPECT_TRUE(golden::matches("power_on_starting_back", frame(GuiDisplayIdBack)));
            EXPECT_TRUE(signal(0));
            EXPECT_TRUE(wait_for_end(100));
        },
        [&] { seen_before(); });
}

TEST_F(PowerOn, TheFirstStartWelcomesUntilAKeyAndRemembersIt) {
    run_app(kPowerOn, nullptr, [&] {
        EXPECT_FALSE(signal(1)) << "only signal 0 is the app's";
        EXPECT_TRUE(signal(0));
        teko_delay_ms(3000); // past the words' intro, into the loop
        EXPECT_TRUE(golden::matches("power_on_welcome_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("power_on_welcome_back", frame(GuiDisplayIdBack)));
        press(InputKeyUp);
        press(InputKeyDown);
        key(InputKeyOk, InputTypeLong);
        EXPECT_FALSE(app_ended()) << "the knob and long presses do not end it";
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
        EXPECT_TRUE(std::filesystem::exists(marker()));
    });
    // Checked after run_app() has returned, so it covers the app's whole run.
    EXPECT_EQ(0, board_test::calls().power_offs);
}

TEST_F(PowerOn, ASwitchMoveEndsTheWelcomeToo) {
    run_app(kPowerOn, nullptr, [&] {
        EXPECT_TRUE(signal(0));
        teko_delay_ms(100);
        press(InputKeySettings);
        EXPECT_TRUE(wait_for_end());
        EXPECT_TRUE(std::filesystem::exists(marker()));
    });
}

struct ShutdownCase {
    const char* name;
    bool usb;
    int power_offs;
};

class PowerOnShutdown : public PowerOn, public ::testing::WithParamInterface<ShutdownCase> {};

// With fifteen minutes as 900000 ms, the waits are 600000 and then 299000, so the app must still
// run at 899000 and end within the next 2000. A timer begun at the hand-over would run until
// 1500000 and fail the last wait.
TEST_P(PowerOnShutdown, FifteenMinutesFromTheStartWithoutAKeyPowerOff) {
    board_test::calls().usb_connected = GetParam().usb;
    run_app(kPowerOn, nullptr, [&] {
        teko_delay_ms(600000); // the desktop is slow: the timer runs from the app's start all the same
        EXPECT_TRUE(signal(0));
        teko_delay_ms(POWER_ON_SHUTDOWN_MS - 600000 - 1000);
        EXPECT_FALSE(app_ended());
        EXPECT_TRUE(wait_for_end(2000));
    });
    // The app ends in both cases, but with USB connected it does so without a power-off.
    EXPECT_EQ(GetParam().power_offs, board_test::calls().power_offs);
    EXPECT_FALSE(std::filesystem::exists(marker())) << "the welcome comes again at the next start";
}

INSTANTIATE_TEST_SUITE_P(Usb, PowerOnShutdown,
                         ::testing::Values(ShutdownCase{"OnBattery", false, 1}, ShutdownCase{"OnUsb", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
