// The timer service in the simulator program: a first start on a fresh state folder, a saved run resumed at the
// next boot, and the status lights the co-processor is asked to show.

#include <sim_program.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string compact;
    for(char c : text.str())
        if(c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
    return compact;
}

TEST(VornTimerSystem, FirstStartWritesTheBuiltInProfilesAndAnIdleSavedState) {
    char pattern[] = "/tmp/velmora-vorn-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string state = std::string(pattern) + "/state";
    const sim_program::Result run = sim_program::run({"--state", state, "--time", "virtual", "--run-for", "3000"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string folder = state + "/fat/part2/apps_data/vorn_timer/";
    const std::string vorn = read(folder + "settings_vorn.json");
    EXPECT_NE(vorn.find(R"("title":"VORN","id":"00000000-0000-0000-0000-000000000000")"), std::string::npos) << vorn;
    EXPECT_NE(vorn.find(R"("timestamp_ms":"0")"), std::string::npos) << vorn;
    const std::string custom = read(folder + "settings_custom.json");
    EXPECT_NE(custom.find(R"("title":"ZEN","id":"00000000-0000-0000-0000-000000000001")"), std::string::npos) << custom;
    EXPECT_NE(read(folder + "state.json").find(R"("type":"NOT_STARTED")"), std::string::npos);
    EXPECT_EQ(std::system(("rm -rf '" + std::string(pattern) + "'").c_str()), 0);
}

// A fresh card's clock starts at 2026-01-01 00:00:00 UTC and a virtual-time run continues from the last value
// the firmware saw, so after a short first run the next boot's clock is known to within that run.
constexpr int64_t kFreshClockMs = 1767225600000;
constexpr uint32_t kFirstRunMs = 400;
constexpr int64_t kSavedBeforeBootMs = 40000;

const char* const kWorkLights = "00 01 00 00 96 FF";
const char* const kRestLights = "00 01 05 96 0A FF";
const char* const kOffLights = "00 00 00 00 00 00";

std::string simple_run(uint32_t left_ms, bool paused) {
    return R"({"type":"SIMPLE","card_id":"00000000-0000-0000-0000-000000000000","is_paused":)" +
           std::string(paused ? "true" : "false") + R"(,"time_left_ms":)" + std::to_string(left_ms);
}

std::string interval_work(uint32_t left_ms, bool autostart) {
    return R"({"type":"INTERVAL","card_id":"00000000-0000-0000-0000-000000000000","is_paused":false,)"
           R"("current_interval":0,"current_interval_time_total_ms":300000,"current_interval_time_left_ms":)" +
           std::to_string(left_ms) +
           R"(,"interval_settings":{"type":"INTERVAL","interval_work_ms":300000,"interval_rest_ms":300000,)"
           R"("interval_work_cycles_count":2,"is_autostart_enabled":)" +
           (autostart ? "true" : "false") + "}";
}

class VornTimerSavedRun : public sim_program::Folders {
  protected:
    // Boots once to make the card, saves `run` (a snapshot body without its closing brace) as taken
    // kSavedBeforeBootMs before the next boot, and boots again for `ms`.
    sim_program::Result boot_with_saved_run(const std::string& run, uint32_t ms) {
        const std::string state = folder("state");
        const sim_program::Result first = sim_program::boot(state, kFirstRunMs);
        EXPECT_EQ(first.exit_code, 0) << first.output;
        sim_program::skip_welcome(state);
        const std::string dir = state + "/fat/part2/apps_data/vorn_timer";
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        const int64_t saved_at = kFreshClockMs + kFirstRunMs / 2 - kSavedBeforeBootMs;
        sim_program::write_file(dir + "/state.json",
                                R"({"version":1,"values":{"snapshot":{"snapshot":)" + run +
                                    R"(,"kestrin_settings":{"theme":"vorn","show_work_phase_only":false,)"
                                    R"("trigger_smart_home":false}},"snapshot_timestamp_ms":)" +
                                    std::to_string(saved_at) + "}}}");
        return sim_program::boot(state, ms);
    }
};

// The co-processor's status-light records in order, a repeat of the same command kept once.
std::vector<std::string> lights_of(const std::string& output) {
    const std::string mark = "coprocessor: status lights ";
    std::vector<std::string> records;
    std::istringstream lines(output);
    for(std::string line; std::getline(lines, line);) {
        const size_t at = line.find(mark);
        if(at == std::string::npos) continue;
        const std::string record = line.substr(at + mark.size());
        // Brightness commands (id 01) come from brightness control, not from the timer.
        if(record.rfind("01 ", 0) == 0) continue;
        if(records.empty() || records.back() != record) records.push_back(record);
    }
    return records;
}

TEST_F(VornTimerSavedRun, TheTimeSinceTheSaveIsCountedAtBoot) {
    // 3 s of the run left 40 s after the save: it ends within a 3 s boot only if those 40 s were counted, and
    // with 5 s left it must not end (the time counted once, not again).
    struct Case {
        uint32_t left_ms;
        bool ends;
    } cases[] = {{kSavedBeforeBootMs + 2000, true}, {kSavedBeforeBootMs + 5000, false}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.left_ms);
        const sim_program::Result run = boot_with_saved_run(simple_run(c.left_ms, false), 3000);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(sim_program::count(run.output, "State change: Work -> Idle"), c.ends ? 1u : 0u) << run.output;
        EXPECT_EQ(std::system(("rm -rf '" + folder("state") + "'").c_str()), 0);
    }
}

TEST_F(VornTimerSavedRun, TheStatusLightsFollowTheRun) {
    struct Case {
        const char* name;
        std::string run;
        std::vector<std::string> lights;
    } cases[] = {
        {"work ends into idle", simple_run(kSavedBeforeBootMs + 1000, false), {kWorkLights, kOffLights}},
        // The restored run is announced before its pause, so the lights end off.
        {"paused", simple_run(600000, true), {kWorkLights, kOffLights}},
        {"work ends into a running rest", interval_work(kSavedBeforeBootMs + 1000, true), {kWorkLights, kRestLights}},
        {"work ends into a waiting rest", interval_work(kSavedBeforeBootMs + 1000, false), {kWorkLights, kOffLights}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sim_program::Result run = boot_with_saved_run(c.run, 3000);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(lights_of(run.output), c.lights) << run.output;
        EXPECT_EQ(std::system(("rm -rf '" + folder("state") + "'").c_str()), 0);
    }
}

} // namespace
