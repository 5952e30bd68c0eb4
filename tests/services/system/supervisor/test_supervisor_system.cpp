// The battery countdown in the simulator program, driven by the console words of the cable and the battery: what
// the supervisor says, whether the charger cut the power, and the front display's picture at one moment.

#include <golden.h>
#include <sim_png.h>
#include <sim_program.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    const char* script; // the shown charge falls half a percent a second: critical about 79 s in
    bool cut; // the charger cut the power
    std::vector<std::string> said; // the supervisor's lines after "Battery critical warning received"
    const char* front; // the golden of the front display at 97 s, or null when no warning shows
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The supervisor's Info lines, in order.
std::vector<std::string> said_by_supervisor(const std::string& output) {
    const std::string mark = "[Supervisor] \x1b[0m";
    std::vector<std::string> lines;
    for(size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + mark.size())) {
        const size_t begin = at + mark.size();
        std::string line = output.substr(begin, output.find('\n', begin) - begin);
        if(!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class SupervisorSystem : public sim_program::Folders, public ::testing::WithParamInterface<Case> {};

TEST_P(SupervisorSystem, ABatteryAtOnePercentCountsDown) {
    const Case& c = GetParam();
    const std::string script = folder("script");
    sim_program::write_file(script, std::string(c.script) + "@97000 screenshot\n");
    const sim_program::Result run = sim_program::boot(folder("state"), 150000, {"--script", script});
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_EQ(c.cut, run.output.find("velmora-sim: the charger cut the power") != std::string::npos) << run.output;
    std::vector<std::string> said = said_by_supervisor(run.output);
    const auto critical = std::find(said.begin(), said.end(), "Battery critical warning received");
    ASSERT_NE(critical, said.end()) << run.output;
    EXPECT_EQ(c.said, std::vector<std::string>(critical + 1, said.end()));
    sim_png::Image front;
    std::string error;
    ASSERT_TRUE(sim_png::read_file(folder("state") + "/display-front.png", front, error)) << error;
    if(c.front) {
        EXPECT_TRUE(golden::matches(c.front, front));
    } else {
        sim_png::Image countdown;
        ASSERT_TRUE(sim_png::read_file(golden::golden_path("sim_countdown_front"), countdown, error)) << error;
        EXPECT_NE(countdown, front) << "the countdown has gone";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SupervisorSystem,
                         ::testing::Values(Case{"Unplugged",
                                                "@1000 usb unplug\n@2000 battery 1%\n",
                                                true,
                                                {"Battery critical timeout reached"},
                                                "sim_countdown_front"},
                                           Case{"ReplugBeforeTheEnd",
                                                "@1000 usb unplug\n@2000 battery 1%\n@95000 usb replug\n",
                                                false,
                                                {"Clearing battery critical warning"},
                                                nullptr},
                                           Case{"BatteryAbsentPausesIt",
                                                "@1000 usb unplug\n@2000 battery 1%\n@95000 battery absent\n",
                                                false,
                                                {"Battery not present warning received"},
                                                "sim_battery_issue_front"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
