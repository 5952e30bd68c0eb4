/*
 * Runs the simulator program as a child process on throwaway state folders and judges each boot by
 * its exit code, its printed text and the backup SRAM file it leaves behind. The fixture makes a
 * temporary root for each test; boot() is given a folder below it and returns the captured run.
 * Tests that need a flag or a boot mode first boot the folder for 10 ms so that bkpsram.bin
 * exists, then change a byte with poke() and boot again. Output is matched as plain text, so the
 * expected strings must follow the firmware's log wording exactly.
 */
#include <applications.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Offsets in the non-volatile record (little-endian, at the start of backup SRAM).
constexpr long kFlagsOffset = 8;
// The tests touch one byte here. Little-endian order puts the lowest byte at the offset itself, so
// small values such as 0 and 1 need no wider access.
constexpr long kBootModeOffset = 12;

struct SimRun {
    std::string output;
    // Stays -1 when popen() fails or the shell does not exit normally, so a comparison with 0
    // fails in both cases.
    int exit_code = -1;
};

class SimBoot : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-sim-boot-XXXXXX";
        // mkdtemp() writes the unique name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        if(std::system(("rm -rf '" + root_ + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << root_;
    }

    // Only builds the name; nothing is created on disk here.
    std::string folder(const std::string& name) const { return root_ + "/" + name; }

    // Standard input comes from /dev/null, so the program reads nothing from the terminal that
    // runs the tests, and standard error is merged into the output. The paths are put in single
    // quotes for the shell and must not contain one themselves.
    static SimRun boot(const std::string& state, uint32_t run_for_ms = 5000, const std::string& script = "") {
        const std::string command = std::string(VELMORA_SIM_PATH) + " --state '" + state +
                                    "' --time virtual --run-for " + std::to_string(run_for_ms) +
                                    (script.empty() ? "" : " --script '" + script + "'") + " </dev/null 2>&1";
        SimRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if(!pipe) return run;
        char buffer[4096];
        size_t got;
        while((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, got);
        const int status = pclose(pipe);
        // pclose() returns a wait status, not the exit code: on Linux an exit with 3 arrives as
        // 768 and has to be unpacked.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Changes one byte of the board's backup SRAM in a state folder that has booted once.
    static void poke(const std::string& state, long offset, uint8_t set_bits, uint8_t value_if_replace, bool replace) {
        // Opening for both reading and writing keeps the rest of the file and fails if the file is
        // not there, hence the need for an earlier boot.
        std::fstream file(state + "/bkpsram.bin", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.good());
        file.seekg(offset);
        char byte = 0;
        file.read(&byte, 1);
        // With replace the byte becomes value_if_replace and set_bits is ignored; without it the
        // bits are added and those already set survive.
        byte = replace ? char(value_if_replace) : char(byte | set_bits);
        // A file stream has one position for reading and writing. The read moved it on by one, so
        // without this seek the neighbouring byte would be changed.
        file.seekp(offset);
        file.write(&byte, 1);
    }

    static uint8_t peek(const std::string& state, long offset) {
        std::ifstream file(state + "/bkpsram.bin", std::ios::binary);
        file.seekg(offset);
        char byte = 0;
        file.read(&byte, 1);
        return uint8_t(byte);
    }

    static size_t count(const std::string& output, const std::string& text) {
        size_t n = 0;
        // The search resumes behind each match, so matches do not overlap. The text must not be
        // empty, or the position would never advance.
        for(size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) n++;
        return n;
    }

    static void expect_in_order(const std::string& output, const std::vector<std::string>& texts) {
        size_t from = 0;
        for(const std::string& text : texts) {
            const size_t at = output.find(text, from);
            EXPECT_NE(at, std::string::npos) << "missing or out of order: " << text << "\n" << output;
            if(at == std::string::npos) return;
            // Moving past the match keeps one occurrence from satisfying two entries; other lines
            // may stand between them.
            from = at + text.size();
        }
    }

    std::string root_;
};

const std::vector<std::string> kStartup = {"Firmware version:", "Boot mode 0", "Starting 36 services",
                                           "Running 11 startup hooks", "Startup complete"};

TEST_F(SimBoot, FreshStateBootsThroughStartupAndStopsAtTheEndOfTheRun) {
    const SimRun run = boot(folder("fresh"));
    EXPECT_EQ(run.exit_code, 0);
    expect_in_order(run.output, kStartup);
    // Without the Debug flag the per-service lines stay below the log level.
    EXPECT_EQ(run.output.find("Starting service"), std::string::npos);
}

TEST_F(SimBoot, RunsOnFreshFoldersPrintTheSameBytes) {
    // The welcome taken away, the loader shows the free firmware heap: the whole start-up's allocations.
    const std::string script = folder("script.txt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the program reads it.
    std::ofstream(script) << "@2500 press ok\n";
    const SimRun first = boot(folder("one"), 5000, script);
    const SimRun second = boot(folder("two"), 5000, script);
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_NE(first.output.find("Application stopped. Free heap: "), std::string::npos) << first.output;
    EXPECT_EQ(first.output, second.output);
}

TEST_F(SimBoot, DebugFlagShowsEveryServiceInTableOrder) {
    const std::string state = folder("debug");
    ASSERT_EQ(boot(state, 10).exit_code, 0);
    poke(state, kFlagsOffset, 1u << 0, 0, false);
    const SimRun run = boot(state);
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> expected = {"Boot mode 0", "Starting 36 services"};
    for(size_t i = 0; i < VELMORA_SERVICES_COUNT; i++) {
        // The line ending pins the whole name: without it, a service whose name begins another's
        // could be matched by the longer line.
        expected.push_back(std::string("Starting service ") + VELMORA_SERVICES[i].name + "\r\n");
    }
    expected.push_back("Running 11 startup hooks");
    expected.push_back("Startup complete");
    expect_in_order(run.output, expected);
}

TEST_F(SimBoot, UpdateBootModeRunsTheLoaderBranchThenResetsIntoANormalBoot) {
    const std::string state = folder("update");
    ASSERT_EQ(boot(state, 10).exit_code, 0);
    poke(state, kBootModeOffset, 0, 1, true);
    const SimRun run = boot(state);
    EXPECT_EQ(run.exit_code, 0);
    // The update branch brings up the early hardware and the loader its own (no pending update here), but
    // neither starts anything; the re-executed program then boots normally.
    EXPECT_EQ(count(run.output, "[MPU] \033[0mInitialization successful"), 3u) << run.output;
    // Exactly one normal boot in the whole run: none would mean the reset never came, two or more
    // that the program kept resetting.
    EXPECT_EQ(count(run.output, "Boot mode 0"), 1u);
    EXPECT_EQ(count(run.output, "Starting 36 services"), 1u);
    expect_in_order(run.output, kStartup);
    // The mode must be back at 0 in the file too, or the next start would take the update branch
    // again.
    EXPECT_EQ(peek(state, kBootModeOffset), 0);
}

} // namespace
