// localStorage in the simulator program, in real time over its forwarded command line: a counting program run
// as app "keys" counts on across a reboot of the device and power cuts at card writes, a file broken by hand is
// kept aside, and a program filling its store gets QuotaExceededError with the device up.

#include <sim_program.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Starts the simulator as a separate program on a state folder that outlives it, so a test can
// stop or cut the device, start it again and see what the card kept. The script keys.js reads its
// count, adds one, stores it and prints it, so each printed number tells which stored value was
// read. Commands go over fresh connections, while power cuts are ordered through the control
// channel.
class JsStorageSystem : public sim_program::Folders {
  protected:
    void SetUp() override {
        Folders::SetUp();
        if(!sim_program::installed("curl")) GTEST_SKIP() << "curl is not installed (bash scripts/setup.sh installs it)";
        state_ = folder("state");
        ASSERT_TRUE(device_.start(state_)) << device_.stop().output;
        const std::string js = state_ + "/fat/part2/js";
        fs::create_directories(js);
        sim_program::write_file(js + "/keys.js", "const n = parseInt(localStorage.getItem('count') || '0') + 1;"
                                                 "localStorage.setItem('count', String(n)); console.log('count', n);");
    }
    void TearDown() override {
        device_.stop();
        Folders::TearDown();
    }

    // Runs `line` on a new connection and returns what came before the next prompt.
    std::string command(const std::string& line) {
        sim_program::TcpTerminal terminal(device_.cli_port);
        EXPECT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        terminal.type(line + "\r");
        // Reads past the echo of the typed line first, so that the text skipped on the way to the
        // prompt is the command's output alone.
        EXPECT_TRUE(terminal.read_until(line)) << terminal.seen;
        EXPECT_TRUE(terminal.read_until("\r\n>: ")) << terminal.seen;
        return terminal.skipped;
    }
    std::string press() { return command("js -i keys /ext/js/keys.js"); }
    std::string store(const std::string& suffix = "") const {
        return state_ + "/fat/part2/apps_data/jsrunner/keys.localstorage.json" + suffix;
    }

    std::string state_;
    sim_program::WebDevice device_;
};

TEST_F(JsStorageSystem, TheCountGoesOnAcrossARebootAndPowerCuts) {
    EXPECT_THAT(press(), HasSubstr("count 1"));
    EXPECT_THAT(press(), HasSubstr("count 2"));
    {
        sim_program::Output output(device_.started);
        // Takes the first start's message out of the way, so that the same wait after the reboot
        // can only match a new start.
        ASSERT_TRUE(output.wait_for("Startup complete")) << output.seen();
        {
            sim_program::TcpTerminal terminal(device_.cli_port);
            ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
            terminal.type("power reboot\r");
        }
        ASSERT_TRUE(output.wait_for("Startup complete")) << output.seen();
    }
    EXPECT_THAT(press(), HasSubstr("count 3"));
    EXPECT_THAT(sim_program::read_file(store()), HasSubstr("\"count\":\t\"3\""));

    // count is the last number known to be printed, and cut counts the rounds in which the power
    // really went.
    int count = 3, cut = 0;
    for(int nth : {1, 2, 3, 4, 6, 9}) {
        SCOPED_TRACE(nth);
        EXPECT_THAT(sim_program::control(state_, "power-cut card-write " + std::to_string(nth) + "\n"),
                    HasSubstr("power cut before card write"));
        {
            sim_program::TcpTerminal terminal(device_.cli_port);
            ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
            terminal.type("js -i keys /ext/js/keys.js\r");
            // The result is ignored on purpose: the cut may end the connection before a prompt
            // comes.
            terminal.read_until("\r\n>: ");
        }
        // No exit means that the program made fewer than nth card writes, so the device is stopped
        // by hand.
        if(device_.wait_for_exit(30)) {
            EXPECT_EQ(device_.stop().exit_code, 73);
            cut++;
        } else {
            device_.stop();
        }
        ASSERT_TRUE(device_.start(state_)) << device_.stop().output;
        const std::string out = press();
        // With count at 3, the interrupted run was to store 4. If the old file survived, this run
        // prints 4, and if the new one did, 5. Any other number means a lost or damaged store.
        const bool old = out.find("count " + std::to_string(count + 1)) != std::string::npos;
        const bool next = out.find("count " + std::to_string(count + 2)) != std::string::npos;
        EXPECT_TRUE(old || next) << out;
        count += next ? 2 : 1;
        EXPECT_FALSE(fs::exists(store(".unread")));
    }
    // Without this the loop could pass with hardly any cut having happened.
    EXPECT_GT(cut, 3);
}

TEST_F(JsStorageSystem, AFileBrokenByHandIsKeptAsideAndAHogMeetsTheQuota) {
    EXPECT_THAT(press(), HasSubstr("count 1"));
    // The JSON stops before its closing braces, so the store can't be read: the count starts again
    // at 1 and the broken text is kept unchanged under the .unread name.
    sim_program::write_file(store(), "{\"format_version\": 1, \"data\": {\"count\": 41");
    EXPECT_THAT(press(), HasSubstr("count 1"));
    EXPECT_EQ(sim_program::read_file(store(".unread")), "{\"format_version\": 1, \"data\": {\"count\": 41");

    sim_program::write_file(state_ + "/fat/part2/js/hog.js",
                            "let i = 0;"
                            "try { for (;;) localStorage.setItem('k' + i++, 'v'.repeat(1000)); }"
                            "catch (e) { console.log(e.name, i); }");
    // i++ runs before setItem throws, so 17 includes the refused call: k0 to k15 were stored and
    // k16 was not.
    EXPECT_THAT(command("js -i hog /ext/js/hog.js"), HasSubstr("QuotaExceededError 17"));
    EXPECT_THAT(command("uptime"), HasSubstr("Uptime"));
    // The full store belongs to the app "hog", so "keys" still counts on from 1 to 2.
    EXPECT_THAT(press(), HasSubstr("count 2"));
    EXPECT_TRUE(device_.running());
}

} // namespace
