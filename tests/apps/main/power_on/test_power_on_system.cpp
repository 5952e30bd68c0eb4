// The system apps in the simulator program from a fresh state folder, as a person meets them: the welcome of the
// first start, the settings menu and About, and the Off position.

#include <golden.h>
#include <sim_png.h>
#include <sim_program.h>

#include <filesystem>
#include <string>

namespace {

// Boots the whole simulator program with a script of timed rows such as "@4000 press ok", then
// judges the run by its log and by the two display pictures left in the state folder. Each test
// begins with its own state folder; booting twice on the same one stands for a restart, since the
// files of the first run are still there. The pictures have to be read before the next boot, which
// may replace them.
struct Shots {
    sim_png::Image front;
    sim_png::Image back;
};

// A picture that cannot be read fails the test with the reader's own reason, but the function
// still returns, with whatever was loaded.
Shots pictures(const std::string& state) {
    Shots shots;
    std::string error;
    EXPECT_TRUE(sim_png::read_file(state + "/display-front.png", shots.front, error)) << error;
    EXPECT_TRUE(sim_png::read_file(state + "/display-back.png", shots.back, error)) << error;
    return shots;
}

// An image without pixels is not dark, so a picture that failed to load cannot pass for a sleeping
// screen.
bool dark(const sim_png::Image& image) {
    for(uint8_t value : image.pixels) {
        if(value) return false;
    }
    return !image.pixels.empty();
}

class SystemApps : public sim_program::Folders {
  protected:
    // A run of `ms` on the state folder with the rows of `script`.
    sim_program::Result run(const std::string& state, const std::string& script, uint32_t ms) {
        const std::string file = folder("script");
        sim_program::write_file(file, script);
        // `ms` has to reach past the script's last row and leave time for its effect: a key at
        // 4100 in a run of 4600 has 500 ms to work.
        const sim_program::Result r = sim_program::boot(state, ms, {"--script", file});
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r;
    }
    std::string marker(const std::string& state) { return state + "/fat/part2/apps_data/power_on/done.txt"; }
};

TEST_F(SystemApps, TheFirstStartWelcomesUntilOkAndNeverAgain) {
    const std::string state = folder("state");
    const sim_program::Result first = run(state, "@4000 screenshot\n@4100 press ok\n", 4600);
    const Shots welcome = pictures(state);
    EXPECT_TRUE(golden::matches("sim_welcome_front", welcome.front));
    EXPECT_TRUE(golden::matches("sim_welcome_back", welcome.back));
    EXPECT_TRUE(std::filesystem::exists(marker(state)));
    EXPECT_EQ(1u, sim_program::count(first.output, "Starting Vorn")) << first.output;

    // The same state folder again, now with the marker in it: the log must not mention the
    // welcome, and Vorn still starts once.
    const sim_program::Result second = run(state, "", 2500);
    EXPECT_EQ(0u, sim_program::count(second.output, "welcome screen")) << second.output;
    EXPECT_EQ(1u, sim_program::count(second.output, "Starting Vorn")) << second.output;
}

TEST_F(SystemApps, ASwitchMoveOnTheWelcomeEndsItToo) {
    const std::string state = folder("state");
    // The switch already stands at vorn: the move is a key all the same.
    const sim_program::Result r = run(state, "@4000 switch vorn\n", 4600);
    EXPECT_EQ(1u, sim_program::count(r.output, "First start: welcome screen until a key")) << r.output;
    EXPECT_EQ(1u, sim_program::count(r.output, "Starting Vorn")) << r.output;
    EXPECT_TRUE(std::filesystem::exists(marker(state)));
}

// About from the list and back: the settings menu comes again with About's row selected.
TEST_F(SystemApps, BackInAboutReturnsToTheListWithAboutSelected) {
    const std::string state = folder("state");
    sim_program::make_card(state);
    // Nine steps from the first row lead to About. Back is pressed a second after About was
    // opened, and the screenshot waits another second for the list to be drawn again.
    const sim_program::Result r = run(state,
                                      "@2000 switch settings\n@2800 screenshot\n@3000 press ok\n@3500 turn +9\n"
                                      "@4000 press ok\n@5000 press back\n@6000 screenshot\n",
                                      6100);
    EXPECT_EQ(1u, sim_program::count(r.output, "Starting About")) << r.output;
    // Once for the switch and once for the return from About.
    EXPECT_EQ(2u, sim_program::count(r.output, "Starting Settings menu")) << r.output;
    const Shots list = pictures(state);
    EXPECT_TRUE(golden::matches("sim_settings_about_selected_back", list.back));
}

TEST_F(SystemApps, OffPlaysTheTurnOffThenTheScreensSleepUntilTheSwitchMoves) {
    const std::string state = folder("state");
    sim_program::make_card(state);
    // The screenshot comes 300 ms after the switch moves, while the animation is still running.
    run(state, "@2000 switch off\n@2300 screenshot\n", 2400);
    EXPECT_FALSE(dark(pictures(state).front)) << "the animation plays";
    // A second boot, because the pictures of the first were needed halfway through. This time the
    // screenshot comes two seconds after the switch, when the animation is over, and the switch
    // leaves Off only after that.
    const sim_program::Result off = run(state, "@2000 switch off\n@4000 screenshot\n@4500 switch vorn\n", 5500);
    const Shots asleep = pictures(state);
    EXPECT_TRUE(dark(asleep.front));
    EXPECT_TRUE(dark(asleep.back));
    const size_t entering = off.output.find("Entering low-power state");
    const size_t leaving = off.output.find("Leaving low-power state");
    // Ends the test if the line is missing, since the comparison of the two positions below would
    // then mean nothing.
    ASSERT_NE(std::string::npos, entering) << off.output;
    EXPECT_NE(std::string::npos, leaving) << off.output;
    EXPECT_LT(entering, leaving);
    EXPECT_EQ(1u, sim_program::count(off.output, "Starting Software Power Off")) << off.output;
    EXPECT_EQ(2u, sim_program::count(off.output, "Starting Vorn")) << "before Off and after it\n" << off.output;
}

TEST_F(SystemApps, WithoutTheTurnOffAnimationTheScreensStillSleep) {
    const std::string state = folder("state");
    sim_program::make_card(state);
    // Taken away after the card is made and before the boot, so the app finds no animation when
    // the switch turns to Off.
    std::filesystem::remove(state + "/fat/part2/apps_assets/soft_off/animations/turn_off_72x16.anim");
    const sim_program::Result r = run(state, "@2000 switch off\n@3900 screenshot\n", 4000);
    EXPECT_EQ(1u, sim_program::count(r.output, "No turn-off animation to play")) << r.output;
    // The missing animation costs only a warning; the low-power state has to be reached all the
    // same.
    EXPECT_NE(std::string::npos, r.output.find("Entering low-power state")) << r.output;
    const Shots asleep = pictures(state);
    EXPECT_TRUE(dark(asleep.front));
    EXPECT_TRUE(dark(asleep.back));
}

} // namespace
