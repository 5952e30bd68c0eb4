// The debug apps in the simulator program, on a card whose system flags have the debug flag set (what
// `sysctl debug 1` stores, taken at the next start): the list in the settings menu, and each app as the panels
// show it after the keys, the knob, the switch and the light a person gives it.

#include <golden.h>
#include <sim_png.h>
#include <sim_program.h>

#include <algorithm>
#include <string>

namespace {

struct Shots {
    sim_png::Image front;
    sim_png::Image back;
};

bool dark(const sim_png::Image& image) {
    return !image.pixels.empty() &&
           std::all_of(image.pixels.begin(), image.pixels.end(), [](uint8_t v) { return v == 0; });
}

enum DebugRow { AnimTest = 0, InputTest = 1, LightSensorTest = 3, FrontDisplayTest = 4, BackDisplayTest = 5 };

class DebugAppsSystem : public sim_program::Folders {
  protected:
    std::string state;

    void SetUp() override {
        Folders::SetUp();
        state = folder("state");
        sim_program::make_card(state);
        sim_program::write_file(state + "/fat/part2/apps_data/sysctl/settings.json",
                                "{\"version\": 1, \"values\": {\"cli_wifi_enabled\": false, "
                                "\"websrv_accesslog_level\": 0, \"debug_enabled\": true, \"ui_debug_mode\": 0}}");
    }
    // The debug app list opened from the settings menu's last row at 3.8 s; with `row`, that debug app started
    // at 4.6 s; `script` from 5 s on.
    sim_program::Result run(int row, const std::string& script, uint32_t ms) {
        // Daylight in the room, so that the front shows at full brightness.
        std::string opening =
            "@1000 lux 20000\n@2000 switch settings\n@2800 press ok\n@3300 turn +10\n@3800 press ok\n";
        if(row >= 0) {
            // Piece by piece: GCC 12 at -O3 takes a literal joined to a number's text for an overlapping copy.
            opening += "@4300 turn +";
            opening += std::to_string(row);
            opening += "\n@4600 press ok\n";
        }
        const std::string file = folder("script");
        sim_program::write_file(file, opening + script);
        const sim_program::Result r = sim_program::boot(state, ms, {"--script", file});
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r;
    }
    Shots pictures() {
        Shots shots;
        std::string error;
        EXPECT_TRUE(sim_png::read_file(state + "/display-front.png", shots.front, error)) << error;
        EXPECT_TRUE(sim_png::read_file(state + "/display-back.png", shots.back, error)) << error;
        return shots;
    }
};

TEST_F(DebugAppsSystem, TheDebugFlagListsTheSevenDebugApps) {
    const sim_program::Result r = run(-1, "@4500 screenshot\n", 4600);
    EXPECT_EQ(1u, sim_program::count(r.output, "Starting Debug app list")) << r.output;
    EXPECT_TRUE(golden::matches("sim_debug_apps_back", pictures().back));
}

TEST_F(DebugAppsSystem, FrontDisplayTestDrawsItsPatternsAndSleepsOnALongStart) {
    run(FrontDisplayTest, "@5200 screenshot\n", 5300);
    EXPECT_TRUE(golden::matches("sim_front_test_chess_red_front", pictures().front));
    std::string gradient;
    for(int i = 0; i < 7; i++) {
        gradient += '@';
        gradient += std::to_string(5000 + 100 * i);
        gradient += " press ok\n";
    }
    run(FrontDisplayTest, gradient + "@6000 screenshot\n", 6100);
    EXPECT_TRUE(golden::matches("sim_front_test_gradient_red_front", pictures().front));

    run(FrontDisplayTest, "@5000 hold start 400\n@6000 screenshot\n", 6100);
    EXPECT_TRUE(dark(pictures().front)) << "asleep";
    const sim_program::Result left =
        run(FrontDisplayTest, "@5000 hold start 400\n@6000 press back\n@8000 screenshot\n", 8100);
    EXPECT_EQ(2u, sim_program::count(left.output, "Starting Settings menu")) << left.output;
    EXPECT_FALSE(dark(pictures().front)) << "awake again under the settings menu";
}

TEST_F(DebugAppsSystem, BackDisplayTestAtFullAndAtNone) {
    run(BackDisplayTest, "@5200 screenshot\n", 5300);
    const Shots full = pictures();
    EXPECT_TRUE(golden::matches("sim_back_test_100_front", full.front));
    EXPECT_TRUE(golden::matches("sim_back_test_100_back", full.back));
    run(BackDisplayTest, "@5000 turn +1\n@5300 screenshot\n", 5400);
    const Shots none = pictures();
    EXPECT_TRUE(golden::matches("sim_back_test_0_front", none.front));
    EXPECT_TRUE(golden::matches("sim_back_test_0_back", none.back)) << "black, but for the status bar";
}

TEST_F(DebugAppsSystem, LightSensorTestShowsTheLux) {
    run(LightSensorTest, "@5000 lux 500\n@9000 screenshot\n", 9100);
    EXPECT_TRUE(golden::matches("sim_light_sensor_test_back", pictures().back));
}

TEST_F(DebugAppsSystem, InputTestCountsAndShowsTheSwitch) {
    const sim_program::Result r = run(InputTest,
                                      "@5000 press ok\n@5200 press ok\n@5400 press start\n@5600 turn -3\n"
                                      "@6000 switch apps\n@7000 screenshot\n",
                                      7100);
    EXPECT_TRUE(golden::matches("sim_input_test_back", pictures().back));
    EXPECT_EQ(0u, sim_program::count(r.output, "Starting AppsMenu")) << "the switch did not replace it";
}

TEST_F(DebugAppsSystem, AnimTestLeavesOnASwitchMove) {
    const sim_program::Result r = run(AnimTest, "@5000 switch vorn\n@6500 screenshot\n", 6600);
    const size_t started = r.output.find("Starting AnimTest");
    ASSERT_NE(std::string::npos, started) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Starting Vorn", started)) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("no signal handler installed")) << r.output;
}

} // namespace
