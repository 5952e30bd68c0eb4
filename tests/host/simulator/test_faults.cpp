// Fault campaigns on the simulator program: crash loops and power cuts at every card write leave a state
// folder that boots, keeps its settings and has a working card.

#include "sim_program.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using sim_program::boot;
using sim_program::count;
using sim_program::read_file;
using sim_program::write_file;

constexpr int kPowerCut = 73;
const std::string kSettings = "/fat/part2/apps_data/usb_srv/settings.json";

// What a boot on a working card shows: the start-up ends, both volumes mount, the settings could be written.
void expect_working_boot(const sim_program::Result& run, const std::string& context) {
    EXPECT_EQ(run.exit_code, 0) << context << "\n" << run.output;
    EXPECT_EQ(count(run.output, "Startup complete"), 1u) << context << "\n" << run.output;
    for(const char* failure : {"mount failed", "Failed to write", "Failed to open file for write", "[CRASH]"}) {
        EXPECT_EQ(run.output.find(failure), std::string::npos) << context << ": " << failure << "\n" << run.output;
    }
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class SimFaults : public sim_program::Folders {
  protected:
    std::string script(const std::string& name, const std::string& lines) {
        const std::string path = folder(name);
        write_file(path, lines);
        return path;
    }
};

TEST_F(SimFaults, AHundredCrashRebootsInARowLeaveTheStateIntactAndTheDeviceBooting) {
    const std::string state = folder("loop");
    ASSERT_EQ(boot(state, 1000).exit_code, 0);
    write_file(state + "/fat/part2/mine.txt", "a person's file");
    const std::string settings = read_file(state + kSettings);
    const std::string identity = read_file(state + "/identity.txt");
    ASSERT_NE(settings.find("10.0.4.20"), std::string::npos);

    // Crashes land in every stage of a boot: services starting, the settings being read and written, idle. A
    // boot starts some 90 ms after the crash before it (the crash report crosses the serial port).
    const struct {
        uint64_t after_ms;
        const char* task;
    } steps[] = {{120, "Init"},       {150, "StorageSrv"}, {265, "USBSrv"},     {268, "StorageSrv"}, {271, "TimersSrv"},
                 {274, "Supervisor"}, {277, "USBSrv"},     {330, "LwipWorker"}, {400, "Init"}};
    std::string lines;
    uint64_t at = 0;
    for(int i = 0; i < 100; i++) {
        at += steps[i % 9].after_ms;
        // Appended piece by piece: GCC 12 at -O3 warns falsely about overlap in a chain of string additions.
        lines += '@';
        lines += std::to_string(at);
        lines += " crash ";
        lines += steps[i % 9].task;
        lines += '\n';
    }
    const sim_program::Result run = boot(state, uint32_t(at + 1000), {"--script", script("crashes", lines)});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(count(run.output, "[CRASH]"), 100u) << run.output.substr(0, 20000);
    EXPECT_EQ(count(run.output, "Rebooting system."), 100u);
    EXPECT_EQ(count(run.output, "Startup complete"), 101u);
    EXPECT_EQ(run.output.find("mount failed"), std::string::npos);
    EXPECT_EQ(run.output.find("velmora-sim: crash"), std::string::npos); // every crash found its task

    EXPECT_EQ(read_file(state + kSettings), settings);
    EXPECT_EQ(read_file(state + "/fat/part2/mine.txt"), "a person's file");
    EXPECT_EQ(read_file(state + "/identity.txt"), identity);
    expect_working_boot(boot(state, 1000), "after the crash loop");
}

// Writes are counted from power-up, so a cut at write N of a first start may fall while the card is being
// made. The cuts are taken in shards of their own, which ctest runs side by side: one after the other they took
// minutes.
constexpr uint32_t kCutsPerShard = 25;
constexpr uint32_t kLastCut = 499;

class SimFaultsFirstStartCuts : public SimFaults, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SimFaultsFirstStartCuts, APowerCutAtEveryCardWriteOfAFirstStartLeavesAFolderThatBoots) {
    const uint32_t first = 1 + GetParam() * kCutsPerShard;
    uint32_t writes = 0;
    for(uint32_t n = first; n < first + kCutsPerShard && n <= kLastCut; n++) {
        const std::string state = folder("first-" + std::to_string(n));
        const std::string cut = script("cut-" + std::to_string(n), "power-cut card-write " + std::to_string(n) + "\n");
        const sim_program::Result start = boot(state, 1000, {"--script", cut});
        if(start.exit_code == 0) break; // the whole first start has fewer writes
        ASSERT_EQ(start.exit_code, kPowerCut) << start.output;
        writes = n;
        const std::string context = "cut before card write " + std::to_string(n);
        expect_working_boot(boot(state, 1000), context);
        EXPECT_NE(read_file(state + kSettings).find("\"10.0.4.20\""), std::string::npos) << context;
        EXPECT_FALSE(exists(state + "/emmc.img.part")) << context;
    }
    if(GetParam() == 0) {
        EXPECT_GT(writes, 5u); // the card's making and the first settings file are among them
    }
    if(writes > 0) RecordProperty("first_start_card_writes_to", int(writes));
}

INSTANTIATE_TEST_SUITE_P(Shards, SimFaultsFirstStartCuts, ::testing::Range(0u, kLastCut / kCutsPerShard + 1));

TEST_F(SimFaults, APowerCutAtEveryCardWriteOfASettingsSaveKeepsTheOldOrTheNewSettings) {
    const std::string base = folder("base");
    ASSERT_EQ(boot(base, 1000).exit_code, 0);
    // A stored gateway that does not read back is repaired: this boot saves the settings again.
    write_file(base + kSettings, R"({"version": 1, "values": {"ip_config": {"address": "10.0.9.9",
                                     "netmask": "255.255.255.0", "gateway": "bogus"}}})");
    uint32_t cuts = 0;
    for(uint32_t n = 1; n < 500; n++) {
        const std::string state = folder("save-" + std::to_string(n));
        ASSERT_EQ(std::system(("cp -a --sparse=always '" + base + "' '" + state + "'").c_str()), 0);
        const std::string cut = script("cut-" + std::to_string(n), "power-cut card-write " + std::to_string(n) + "\n");
        const sim_program::Result first = boot(state, 1000, {"--script", cut});
        if(first.exit_code == 0) break;
        ASSERT_EQ(first.exit_code, kPowerCut) << first.output;
        cuts = n;
        const std::string context = "cut before card write " + std::to_string(n);
        expect_working_boot(boot(state, 1000), context);
        // Old or new, the person's address is the one the device keeps.
        const std::string saved = read_file(state + kSettings);
        EXPECT_NE(saved.find("\"10.0.9.9\""), std::string::npos) << context << "\n" << saved;
        EXPECT_NE(saved.find("\"0.0.0.0\""), std::string::npos) << context << "\n" << saved;
    }
    EXPECT_GT(cuts, 2u); // the sibling, the file and its folder at least
    RecordProperty("settings_save_card_writes", int(cuts));
}

// The supervisor's reactions to what nothing else on this board causes, each seen once as a person would: within
// its first 30 s the device only shows the warning, the repair of a lost partition takes Ok.
TEST_F(SimFaults, TheSupervisorsReactionsEachHaveTheirWord) {
    const sim_program::Result run =
        boot(folder("state"), 20000,
             {"--script", script("script", "@5000 js-fatal oom\n@6000 js-fatal error\n@7000 matter-will-reboot\n"
                                           "@8000 link-error framing\n@9000 partition-lost ext\n@12000 press ok\n")});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const char* said[] = {
        "[Supervisor] \x1b[0mJS fatal event received with code 1",
        "[Supervisor] \x1b[0mJS fatal event received with code 0",
        "[Supervisor] \x1b[0mWill Reboot event received",
        "[Supervisor] \x1b[0mIntercom error received: 0x3",
        "[Supervisor] \x1b[0mExternal partition not found",
        "[Supervisor] \x1b[0mOK pressed event received",
        "[Supervisor] \x1b[0mPartition /ext formatted successfully",
    };
    size_t at = 0;
    for(const char* line : said) {
        at = run.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << run.output;
    }
    EXPECT_EQ(count(run.output, "[Supervisor] \x1b[0mAll partitions are OK"), 2u)
        << "before the loss and after the repair";
    const sim_program::Result usage = boot(folder("other"), 100, {"--script", script("bad", "js-fatal\n")});
    EXPECT_NE(usage.output.find("usage: js-fatal error|oom"), std::string::npos) << usage.output;
}

} // namespace
