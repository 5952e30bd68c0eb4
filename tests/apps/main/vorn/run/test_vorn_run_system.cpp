// The timer app's run screens in the simulator program: the sounds of a run's last seconds and of its end as the
// speaker's recordings hold them, and a person's flow through the screens in real time.

#include <sim_png.h>
#include <sim_program.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> samples_of(const std::string& bytes, size_t skip) {
    std::vector<int16_t> samples;
    for(size_t at = skip; at + 1 < bytes.size(); at += 2) {
        samples.push_back(int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8));
    }
    return samples;
}

// Whether the recording holds the sound: past the fade-in, sample for sample (the volume is whole), starting
// within a few samples of the recording's start.
bool holds(const std::vector<int16_t>& recording, const std::vector<int16_t>& sound) {
    constexpr size_t kFadeIn = 64;
    if(sound.size() <= 2 * kFadeIn) return false;
    for(size_t offset = 0; offset < 32; offset++) {
        if(recording.size() < offset + sound.size()) return false;
        if(std::equal(sound.begin() + kFadeIn, sound.end(), recording.begin() + long(offset + kFadeIn))) return true;
    }
    return false;
}

std::vector<std::string> recordings(const std::string& state) {
    std::vector<std::string> files;
    for(const auto& entry : std::filesystem::directory_iterator(state)) {
        const std::string name = entry.path().filename().string();
        if(name.rfind("audio_", 0) == 0 && entry.path().extension() == ".wav") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The Vorn profile as a Simple run of `ms`.
std::string simple_profile(uint32_t ms) {
    return R"({"version":1,"values":{"profile":{"app_config":{"theme_name":"vorn","is_smart_home_enabled":false,)"
           R"("is_show_work_only_enabled":false},"timer_config":{"type":"SIMPLE","total_time_ms":)" +
           std::to_string(ms) +
           R"(},"metadata":{"sort_order":-1,"title":"VORN","id":"00000000-0000-0000-0000-000000000000"},)"
           R"("timestamp_ms":"0"},"is_demo_mode_enabled":false}})";
}

class VornRunSystem : public sim_program::Folders {
  protected:
    // A first boot makes the card and its profile files; the Vorn profile is then replaced.
    std::string card_with_simple_run(uint32_t ms) {
        const std::string state = folder("state");
        const sim_program::Result first = sim_program::boot(state, 3000);
        EXPECT_EQ(first.exit_code, 0) << first.output;
        sim_program::skip_welcome(state);
        sim_program::write_file(state + "/fat/part2/apps_data/vorn_timer/settings_vorn.json", simple_profile(ms));
        for(const std::string& file : recordings(state)) std::filesystem::remove(file);
        return state;
    }
};

TEST_F(VornRunSystem, TheSpeakerPlaysTheLastThreeSecondsTheEndAndTheFinish) {
    const std::string state = card_with_simple_run(5000);
    const std::string script = folder("script");
    // The app shows its Start screen a couple of seconds after boot; Ok starts the run.
    sim_program::write_file(script, "@4000 press ok\n");
    const sim_program::Result run = sim_program::boot(state, 14000, {"--script", script});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(sim_program::count(run.output, "State change: Work -> Idle"), 1u) << run.output;

    const std::string sounds = state + "/fat/part2/apps_assets/vorn/sounds/";
    const std::vector<int16_t> tick = samples_of(sim_program::read_file(sounds + "countdown_tick.snd"), 0);
    const std::vector<int16_t> finish = samples_of(sim_program::read_file(sounds + "countdown_finish.snd"), 0);
    const std::vector<int16_t> completed = samples_of(sim_program::read_file(sounds + "session_completed.snd"), 0);
    const std::vector<const std::vector<int16_t>*> expected = {&tick, &tick, &tick, &finish, &completed};
    const std::vector<std::string> files = recordings(state);
    ASSERT_EQ(files.size(), expected.size()) << run.output;
    for(size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(files[i]);
        EXPECT_TRUE(holds(samples_of(sim_program::read_file(files[i]), 44), *expected[i]));
    }
}

using sim_program::control;

// Both displays as the panels show them now.
struct Pictures {
    sim_png::Image front, back;
};

Pictures screenshot(const std::string& state) {
    control(state, "screenshot\n");
    Pictures pictures;
    std::string error;
    EXPECT_TRUE(sim_png::read_file(state + "/display-front.png", pictures.front, error)) << error;
    EXPECT_TRUE(sim_png::read_file(state + "/display-back.png", pictures.back, error)) << error;
    return pictures;
}

size_t lit(const sim_png::Image& image) {
    size_t count = 0;
    for(uint8_t value : image.pixels) count += value > 0;
    return count;
}

sim_png::Image crop(const sim_png::Image& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    sim_png::Image part{w, h, image.channels, {}};
    for(uint32_t row = y; row < y + h; row++) {
        const auto from = image.pixels.begin() + long((size_t(row) * image.width + x) * image.channels);
        part.pixels.insert(part.pixels.end(), from, from + long(size_t(w) * image.channels));
    }
    return part;
}

TEST_F(VornRunSystem, APersonRunsTheTimerInRealTime) {
    const std::string state = folder("live");
    sim_program::make_card(state);
    sim_program::Started device = sim_program::start(
        {"--state", state, "--time", "real", "--forward", std::to_string(sim_program::free_port()) + ":80"});
    sim_program::Output output(device);
    // Each step waits for what the device logs, then for the screens' transitions in simulated time, which a
    // loaded machine stretches in its own.
    const auto settled = [&](uint32_t ms) {
        ASSERT_TRUE(output.wait_until_ms(state, output.line_ms() + ms)) << output.seen();
    };
    control(state, "switch vorn\n");
    ASSERT_TRUE(output.wait_for("Starting Vorn")) << output.seen();
    settled(1500);
    const Pictures start = screenshot(state);
    control(state, "press ok\n");
    ASSERT_TRUE(output.wait_for("[VornTimer] \x1b[0mStarted")) << output.seen();
    settled(3500); // the plan of the series for 2.25 s, then the timer
    const Pictures timer = screenshot(state);
    control(state, "press start\n");
    ASSERT_TRUE(output.wait_for("[VornTimer] \x1b[0mPaused")) << output.seen();
    settled(1000);
    const Pictures paused = screenshot(state);
    control(state, "press start\n");
    ASSERT_TRUE(output.wait_for("[VornTimer] \x1b[0mResumed")) << output.seen();
    control(state, "turn +1\n");
    ASSERT_TRUE(output.wait_for("[VornTimer] \x1b[0mInterval override")) << output.seen();
    // Leaving for the other preset ends the run.
    control(state, "switch status\n");
    // The service's line and the loader's come from different tasks.
    ASSERT_TRUE(output.wait_for_all({"[VornTimer] \x1b[0mStopped", "Starting Vorn"})) << output.seen();
    settled(1500);
    const Pictures custom = screenshot(state);
    control(state, "power-cut\n");
    const sim_program::Result run = output.finish();
    EXPECT_EQ(run.exit_code, 73) << run.output;

    // The timer on both displays: the front lit, the back's menu replaced by the card.
    EXPECT_GT(lit(timer.front), 50u);
    EXPECT_NE(timer.back, start.back);
    EXPECT_NE(paused.front, timer.front);
    // The other preset's header in the navigation bar's corner.
    EXPECT_NE(crop(custom.back, 0, 0, 60, 20), crop(start.back, 0, 0, 60, 20));
}

} // namespace
