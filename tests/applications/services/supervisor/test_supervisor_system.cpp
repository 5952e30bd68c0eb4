// The battery countdown in the simulator program, driven by the console words of the cable and the battery.

#include <sim_program.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The countdown texts the front view was given, in order.
std::vector<std::string> countdown_of(const std::string& output) {
    const std::string mark = "StatusViewStandIn] \x1b[0mfront auxiliary: ";
    std::vector<std::string> texts;
    std::istringstream lines(output);
    for(std::string line; std::getline(lines, line);) {
        const size_t at = line.find(mark);
        if(at == std::string::npos) continue;
        std::string text = line.substr(at + mark.size());
        if(!text.empty() && text.back() == '\r') text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> counting(int from, int to) {
    std::vector<std::string> out;
    for(int s = from; s >= to; s--) {
        char text[32];
        snprintf(text, sizeof(text), "Power off in 00:%02d", s);
        out.push_back(text);
    }
    return out;
}

struct Case {
    const char* name;
    const char* script; // the shown charge falls half a percent a second: critical about 80 s in
    bool cut; // the charger cut the power
    const char* last; // the last text of the countdown's line
};

class SupervisorSystem : public sim_program::Folders, public ::testing::WithParamInterface<Case> {};

TEST_P(SupervisorSystem, ABatteryAtOnePercentCountsDown) {
    const Case& c = GetParam();
    const std::string script = folder("script");
    sim_program::write_file(script, c.script);
    const sim_program::Result run = sim_program::boot(folder("state"), 150000, {"--script", script});
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_EQ(c.cut, run.output.find("velmora-sim: the charger cut the power") != std::string::npos) << run.output;
    const std::vector<std::string> texts = countdown_of(run.output);
    ASSERT_GE(texts.size(), 3u) << run.output;
    EXPECT_EQ("Power off in 00:30", texts[0]);
    // Second by second from 00:29 down, then the last text; nothing after it.
    const std::vector<std::string> seconds = counting(29, 0);
    for(size_t i = 1; i + 1 < texts.size(); i++) EXPECT_EQ(seconds[i - 1], texts[i]);
    EXPECT_EQ(c.last, texts.back());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SupervisorSystem,
    ::testing::Values(
        Case{"Unplugged", "@1000 usb unplug\n@2000 battery 1%\n", true, "Power off in 00:00"},
        Case{"ReplugBeforeTheEnd", "@1000 usb unplug\n@2000 battery 1%\n@95000 usb replug\n", false, "(none)"},
        Case{"BatteryAbsentPausesIt", "@1000 usb unplug\n@2000 battery 1%\n@95000 battery absent\n", false, "(none)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
