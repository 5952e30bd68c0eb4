// The command js in the simulator program, in real time over its forwarded command line: a program that never
// ends leaves the device to the person (control words served, no stall), its stops free the context for the next
// js, and a program out of memory leaves the device up.

#include <sim_program.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kPowerCut = 73;

class JsSystem : public sim_program::Folders {
  protected:
    void SetUp() override {
        Folders::SetUp();
        state_ = folder("state");
        port_ = sim_program::free_port();
        // A task that kept the processor for three seconds of host time would end the program as stalled.
        device_ = sim_program::start(
            {"--state", state_, "--time", "real", "--run-for", "600000", "--forward", std::to_string(port_) + ":23"},
            "", {"env", "SIM_STALL_SECONDS=3"});
        ASSERT_TRUE(sim_program::wait_for_tasks(state_));
    }

    // The card's folder for programs, made once the first start has made the card.
    void program(const std::string& name, const std::string& source) {
        const std::string js = state_ + "/fat/part2/js";
        ASSERT_EQ(std::system(("mkdir -p '" + js + "'").c_str()), 0);
        sim_program::write_file(js + "/" + name, source);
    }

    // Runs `line` and returns what came before the prompt that follows it.
    static std::string command(sim_program::TcpTerminal& terminal, const std::string& line) {
        terminal.type(line + "\r");
        EXPECT_TRUE(terminal.read_until(line)) << terminal.seen;
        EXPECT_TRUE(terminal.read_until("\r\n>: ")) << terminal.seen;
        return terminal.skipped;
    }

    // A new js finds the context free once the last stop has reached the runner, which a loaded host may delay.
    static std::string run_when_free(sim_program::TcpTerminal& terminal, const std::string& line) {
        std::string out;
        for(int attempt = 0; attempt < 50; attempt++) {
            out = command(terminal, line);
            if(out.find("Out of resources") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return out;
    }

    // Ends the device and checks that it ran from one start to the end, with no stall.
    void expect_no_reboot(sim_program::Output& output) {
        sim_program::control(state_, "power-cut\n");
        const sim_program::Result run = output.finish();
        EXPECT_EQ(run.exit_code, kPowerCut)
            << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
        EXPECT_EQ(sim_program::count(run.output, "Startup complete"), 1u) << "no reboot";
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::string state_;
    uint16_t port_ = 0;
    sim_program::Started device_;
};

TEST_F(JsSystem, ALoopingProgramLeavesTheDeviceToThePersonAndEachStopFreesItsContext) {
    program("spin.js", "for (;;) {}");
    program("quick.js", "console.log('quick');");
    sim_program::Output output(device_);
    {
        sim_program::TcpTerminal first(port_);
        ASSERT_GE(first.fd, 0);
        ASSERT_TRUE(first.read_until(">: ")) << first.seen;
        first.type("js /ext/js/spin.js\r");
        ASSERT_TRUE(output.wait_for("Running script: /ext/js/spin.js")) << output.seen();
        // Longer than the stall limit, while the control words are served.
        for(int round = 0; round < 4; round++) {
            ASSERT_TRUE(has(sim_program::control(state_, "tasks\n"), "  Init (")) << round;
            EXPECT_EQ(sim_program::control(state_, "screenshot\n"), "pictures written\n") << round;
            EXPECT_EQ(sim_program::control(state_, "turn +1\n"), "") << round;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        {
            sim_program::TcpTerminal second(port_);
            ASSERT_GE(second.fd, 0);
            ASSERT_TRUE(second.read_until(">: ")) << second.seen;
            EXPECT_EQ(command(second, "js -k"), "\r\n");
        }
        EXPECT_TRUE(first.read_until("\r\n>: ")) << first.seen;

        first.type("js /ext/js/spin.js\r");
        ASSERT_TRUE(output.wait_for("Running script: /ext/js/spin.js")) << output.seen();
        first.type("\x03");
        EXPECT_TRUE(first.read_until("\r\n>: ")) << first.seen;
        EXPECT_TRUE(has(run_when_free(first, "js /ext/js/quick.js"), "quick\r\n")) << first.seen;

        first.type("js /ext/js/spin.js\r");
        ASSERT_TRUE(output.wait_for("Running script: /ext/js/spin.js")) << output.seen();
    } // the connection closes with the program running
    sim_program::TcpTerminal next(port_);
    ASSERT_GE(next.fd, 0);
    ASSERT_TRUE(next.read_until(">: ")) << next.seen;
    EXPECT_TRUE(has(run_when_free(next, "js /ext/js/quick.js"), "quick\r\n")) << next.seen;

    expect_no_reboot(output);
}

TEST_F(JsSystem, AProgramOutOfMemoryLeavesTheDeviceUp) {
#if defined(TEKO_LIBC_HEAP)
    GTEST_SKIP() << "the C library heap of the sanitizer build does not route the engine's blocks to its budgeted heap";
#endif
    program("hog.js", "const hog = []; for (;;) hog.push(new Array(1000).fill(hog.length));");
    program("quick.js", "console.log('quick');");
    sim_program::Output output(device_);
    sim_program::TcpTerminal next(port_);
    ASSERT_GE(next.fd, 0);
    ASSERT_TRUE(next.read_until(">: ")) << next.seen;
    const std::string before = command(next, "uptime");
    EXPECT_TRUE(has(command(next, "js /ext/js/hog.js"), "Error running script: Out of memory\r\n"));
    const std::string after = command(next, "uptime");
    EXPECT_TRUE(has(after, "Uptime: 00d 00h ")) << after;
    EXPECT_GE(after, before) << "the uptime went on";
    EXPECT_TRUE(has(run_when_free(next, "js /ext/js/quick.js"), "quick\r\n")) << next.seen;

    expect_no_reboot(output);
}

} // namespace
