// The brightness, sound and time settings in the simulator program, as a person meets them on a card that has
// seen its first start: the knob to the app's row of the settings menu, the screens on both panels, and what the
// services made of the changes (the status lights on standard error, the front's light, the sounds played, the
// files the services keep).

#include <golden.h>
#include <sim_png.h>
#include <sim_program.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Shots {
    sim_png::Image front;
    sim_png::Image back;
};

// The brightest channel of a picture.
uint8_t brightest(const sim_png::Image& image) {
    return image.pixels.empty() ? 0 : *std::max_element(image.pixels.begin(), image.pixels.end());
}

size_t wav_count(const std::string& state) {
    size_t n = 0;
    for(const auto& entry : std::filesystem::directory_iterator(state)) {
        const std::string name = entry.path().filename();
        if(name.rfind("audio_", 0) == 0 && entry.path().extension() == ".wav") n++;
    }
    return n;
}

class SettingsAppsSystem : public sim_program::Folders {
  protected:
    std::string state;

    void SetUp() override {
        Folders::SetUp();
        state = folder("state");
        sim_program::make_card(state);
    }
    // A run of `ms` with the rows of `script`, the settings list opened at 2.8 s and the knob at the app's row
    // (`rows` down from the first) and the app opened at 3.8 s; `script` starts from 4 s.
    sim_program::Result open(int rows, const std::string& script, uint32_t ms) {
        const std::string file = folder("script");
        sim_program::write_file(file, "@2000 switch settings\n@2800 press ok\n@3300 turn +" + std::to_string(rows) +
                                          "\n@3800 press ok\n" + script);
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
    std::string data(const std::string& path) { return sim_program::read_file(state + "/fat/part2/apps_data/" + path); }
    // What the audio service keeps in its file.
    double volume() {
        const std::string file = data("audio/audio.json");
        const size_t at = file.find("\"volume\":");
        return at == std::string::npos ? -1 : std::strtod(file.c_str() + at + 9, nullptr);
    }
};

constexpr int kSoundRow = 4;
constexpr int kBrightnessRow = 5;
constexpr int kTimeRow = 6;

TEST_F(SettingsAppsSystem, BrightnessManualAutoWithTheLightAndTheLevelInTheList) {
    // A new card is in automatic mode: Mode to Manual shows Level under it, and the lights glow white.
    const sim_program::Result manual =
        open(kBrightnessRow, "@4000 press ok\n@4200 turn -1\n@4400 press ok\n@5000 screenshot\n", 5100);
    const size_t opened = manual.output.find("Starting Brightness settings");
    ASSERT_NE(std::string::npos, opened) << manual.output;
    EXPECT_NE(std::string::npos, manual.output.find("coprocessor: status lights 00 01 FF FF FF FF", opened))
        << manual.output;
    const Shots list = pictures();
    EXPECT_TRUE(golden::matches("sim_brightness_front", list.front));
    EXPECT_TRUE(golden::matches("sim_brightness_back", list.back));

    // Auto in a dim room, then daylight on the sensor: the front display brightens.
    open(kBrightnessRow, "@3000 lux 5\n@4000 press ok\n@4200 turn +1\n@4400 press ok\n@9000 screenshot\n", 9100);
    const Shots dim = pictures();
    open(kBrightnessRow, "@3000 lux 5\n@5000 lux 20000\n@12000 screenshot\n", 12100);
    const Shots bright = pictures();
    EXPECT_GT(brightest(bright.front), brightest(dim.front));
    EXPECT_NE(std::string::npos, data("brightness_control/config.json").find("\"mode\":\t\"auto\""));

    // Manual at 55: the settings list shows it under Brightness.
    open(kBrightnessRow,
         "@4000 press ok\n@4200 turn -1\n@4400 press ok\n@4600 turn +1\n@4800 press ok\n@5000 turn +1\n"
         "@5200 press ok\n@5400 press back\n@6500 screenshot\n",
         6600);
    EXPECT_TRUE(golden::matches("sim_brightness_55_in_list_back", pictures().back));
}

TEST_F(SettingsAppsSystem, SoundStepsByFiveWithASoundEachAndOkLeaves) {
    sim_program::write_file(state + "/fat/part2/apps_data/audio/audio.json", "{\"volume\": 0.5}");
    open(kSoundRow, "@4500 screenshot\n", 4600);
    const Shots sliders = pictures();
    EXPECT_TRUE(golden::matches("sim_sound_front", sliders.front));
    EXPECT_TRUE(golden::matches("sim_sound_back", sliders.back));

    const size_t before = wav_count(state);
    open(kSoundRow, "@4000 turn +1\n@4500 turn +1\n@5000 turn +1\n@5600 screenshot\n", 5700);
    EXPECT_EQ(before + 3, wav_count(state)) << "each step plays";
    EXPECT_NEAR(0.65, volume(), 1e-6) << data("audio/audio.json");

    // Up to 100 and once more: the volume stays and the sound plays all the same; then Ok leaves as Back does.
    std::string steps;
    for(int i = 0; i < 8; i++) steps += "@" + std::to_string(4000 + 400 * i) + " turn +1\n";
    const sim_program::Result full = open(kSoundRow, steps + "@8000 press ok\n@9000 screenshot\n", 9100);
    EXPECT_EQ(before + 11, wav_count(state));
    EXPECT_NEAR(1.0, volume(), 1e-6) << data("audio/audio.json");
    EXPECT_EQ(2u, sim_program::count(full.output, "Starting Settings menu")) << full.output;
    EXPECT_TRUE(golden::matches("sim_sound_100_in_list_back", pictures().back));
}

TEST_F(SettingsAppsSystem, TimeZoneFromTheListAndTheFormatAtOnce) {
    // The zone in force is selected in the list, which runs west to east.
    open(kTimeRow, "@4300 press ok\n@5000 screenshot\n", 5100);
    EXPECT_TRUE(golden::matches("sim_time_zones_back", pictures().back));

    // Eight rows east of New York: stored, and back on the menu with its abbreviation.
    open(kTimeRow, "@4300 press ok\n@4800 turn +8\n@5000 press ok\n@5600 screenshot\n", 5700);
    const std::string settings = data("time/settings.json");
    EXPECT_NE(std::string::npos, settings.find("\"timezone\":\t\"Belo Horizonte\"")) << settings;
    EXPECT_TRUE(golden::matches("sim_time_menu_back", pictures().back)) << "-03";

    // 12h is stored at the selector's step, before Back.
    open(kTimeRow, "@4300 turn +1\n@4500 press ok\n@4800 press ok\n@5000 turn +1\n@5300 screenshot\n", 5400);
    EXPECT_NE(std::string::npos, data("time/settings.json").find("\"time_format\":\t\"12h\""))
        << data("time/settings.json");
}

// The command line on the device's port 23, in real time: what the time settings stored is what the commands
// `timezone` and `date` tell, and the debug flag set there lists the debug apps after a restart. The knob and the
// keys go in virtual time, before and after, so that no press races a slow host.
TEST_F(SettingsAppsSystem, TheCommandLineSeesTheZoneChosenAndTheDebugFlag) {
    open(kTimeRow, "@4300 press ok\n@4800 turn +8\n@5000 press ok\n", 5600);
    sim_program::WebDevice device;
    ASSERT_TRUE(device.start(state));
    sim_program::Output output(device.started);
    {
        sim_program::TcpTerminal terminal(device.cli_port);
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        terminal.type("timezone\r");
        EXPECT_TRUE(terminal.read_until("Belo Horizonte")) << terminal.seen;
        terminal.type("date\r");
        EXPECT_TRUE(terminal.read_until("-03:00")) << terminal.seen;
        terminal.type("sysctl debug 1\r");
        EXPECT_TRUE(terminal.read_until("Debug enabled.")) << terminal.seen;
        terminal.type("power reboot\r");
    }
    ASSERT_TRUE(output.wait_for("Startup complete")) << output.seen();
    device.stop();
    // The list's last row, ten below the first.
    const sim_program::Result listed = open(10, "", 4500);
    EXPECT_EQ(1u, sim_program::count(listed.output, "Starting Debug app list")) << listed.output;
}

} // namespace
