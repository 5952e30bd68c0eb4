// The flags' state and the `sysctl` command, with the settings kept in memory instead of the card.

#include <sysctl.h>
#include <sysctl_settings.h>

#include <cli_commands.h>

#include <cli_test.h>
#include <core_test.h>
#include <hal_test.h>

#include <core/record.h>
#include <sim_bkpsram.h>
#include <teko_hal_nvm.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The stored file, as the stand-in keeps it.
SysctlSettingsV1 g_stored = {};
// Cleared by a test to make later saves fail; SetUp sets it again.
bool g_save_works = true;
int g_saves = 0;

} // namespace

// Has C linkage and stands outside the unnamed namespace, where it would be local to this
// translation unit and the service's call could not link to it.
extern "C" void sysctl_settings_load(SysctlSettingsV1* settings) {
    *settings = g_stored;
}

extern "C" bool sysctl_settings_save(const SysctlSettingsV1* settings) {
    // Counts attempts, so a refused save is included.
    g_saves++;
    // Returning before the copy leaves g_stored as it was, as after a write that never reached the
    // card.
    if(!g_save_works) return false;
    g_stored = *settings;
    return true;
}

namespace {

// The line break belongs to the prompt, so expected answers in the table end without one.
const char kPrompt[] = "\r\n>: ";

// Prints nothing, which keeps the shell's greeting out of the compared output.
void quiet_motd(void*) {}

// Gives each test fresh models and an empty in-memory settings store. The globals outlive a single
// test, so SetUp has to restore all three.
class Sysctl : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        hal_test::power_on_models();
        // Comes before the non-volatile layer starts, so that it initialises on reset backup
        // memory.
        sim_bkpsram_reset();
        teko_hal_nvm_init_early();
        g_stored = {};
        g_save_works = true;
        g_saves = 0;
    }

    // Both hooks, then `body` with a shell over "cli".
    static void with_shell(const std::function<void(cli_test::Terminal&)>& body) {
        cli_test::run_on_thread([&] {
            // Loads g_stored, so whatever a test wants to find at start must be put there before
            // with_shell is called.
            sysctl_on_system_start();
            cli_on_system_start();
            auto* registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
            // The two ends of one pipe: the shell reads and writes bob's side, the test's terminal
            // alice's.
            PipeSideBundle bundle = pipe_alloc(8192, 1);
            CliShell* shell = cli_shell_alloc(quiet_motd, nullptr, bundle.bobs_side, registry, nullptr);
            // Hands bob's side over to the shell, which is why only alice's side is freed below.
            cli_shell_free_pipe_on_exit(shell);
            cli_shell_start(shell);
            cli_test::Terminal terminal(bundle.alices_side);
            // Leaves the shell time to print its first prompt, which take() then discards;
            // otherwise the first exchange would begin with it instead of the echo.
            teko_delay_ms(20);
            terminal.take();
            body(terminal);
            // Closing the terminal's end is the only signal to stop that the shell gets here, so
            // it has to come before the join, and the join before the shell is freed.
            pipe_free(bundle.alices_side);
            cli_shell_join(shell);
            cli_shell_free(shell);
            teko_record_close(RECORD_CLI);
        });
    }
};

// What is listed while debug mode is off. With the flag on, one more row is expected after these.
const std::string kList = "Usage:\r\nsysctl <cmd>\r\nCmd list:\r\n"
                          "\tdebug - enable/disable debug mode\r\n"
                          "\tui_debug - configure UI debug overlay (0/1/2: off/main layer/all layers\r\n"
                          "\tcli_wifi_enabled - enable/disable CLI access over WiFi\r\n"
                          "\twebsrv_accesslog_level - web server access log verbosity (0-3)\r\n";

// One typed line with its exact answer and the settings that must be in the store afterwards. The
// initializers of the stored value run in the order WiFi access, log level, debug, UI overlay, so
// {false, 3, false, 0} means level 3 and everything else off.
struct SysctlCase {
    const char* name;
    bool debug_flag;
    std::string typed;
    std::string answer; // between the echoed line and the prompt
    SysctlSettingsV1 stored; // afterwards
    friend void PrintTo(const SysctlCase& c, std::ostream* os) { *os << c.name; }
};

class SysctlCommand : public Sysctl, public ::testing::WithParamInterface<SysctlCase> {};

TEST_P(SysctlCommand, Answer) {
    const SysctlCase& c = GetParam();
    // Set ahead of the start hook, which reads it; this decides whether the debug-only row exists.
    g_stored.debug_enabled = c.debug_flag;
    with_shell([&](cli_test::Terminal& terminal) {
        // The full output is compared: "sysctl debug 1" must give its echo, a line break, "Debug
        // enabled." and then the prompt, with nothing in between.
        EXPECT_EQ(terminal.exchange(c.typed + "\r"), c.typed + "\r\n" + c.answer + kPrompt);
    });
    // All four fields are checked on each row, so a command that also touches a neighbouring
    // setting, or a refused value that gets stored, fails.
    EXPECT_EQ(g_stored.cli_wifi_enabled, c.stored.cli_wifi_enabled);
    EXPECT_EQ(g_stored.websrv_accesslog_level, c.stored.websrv_accesslog_level);
    EXPECT_EQ(g_stored.debug_enabled, c.stored.debug_enabled);
    EXPECT_EQ(g_stored.ui_debug_mode, c.stored.ui_debug_mode);
}

// The argument must be valid as a whole: "03" is taken as 3, but "2x" is not cut to 2, nor "10" to
// 1. Refused rows expect an empty store.
INSTANTIATE_TEST_SUITE_P(
    Sysctl, SysctlCommand,
    ::testing::Values(
        SysctlCase{"NoWordLists", false, "sysctl", kList, {}},
        SysctlCase{"UnknownWordLists", false, "sysctl frob 1", kList, {}},
        SysctlCase{"DebugOnlyRowHiddenWithoutTheFlag", false, "sysctl storage_bkp_unlock 1", kList, {}},
        SysctlCase{"DebugOnlyRowListedWithTheFlag",
                   true,
                   "sysctl",
                   kList + "\tstorage_bkp_unlock - lock/unlock backup storage (debug only)\r\n",
                   {false, 0, true, 0}},
        SysctlCase{"LevelWithLeadingZero",
                   false,
                   "sysctl websrv_accesslog_level 03",
                   "Web server access log level set to 3.",
                   {false, 3, false, 0}},
        SysctlCase{"LevelWithTrailingLetter",
                   false,
                   "sysctl websrv_accesslog_level 2x",
                   "websrv_accesslog_level: illegal option -- 2x\r\nusage: websrv_accesslog_level <0|1|2|3>",
                   {}},
        SysctlCase{"LevelTooHigh",
                   false,
                   "sysctl websrv_accesslog_level 4",
                   "websrv_accesslog_level: illegal option -- 4\r\nusage: websrv_accesslog_level <0|1|2|3>",
                   {}},
        SysctlCase{"LevelMissing",
                   false,
                   "sysctl websrv_accesslog_level",
                   "websrv_accesslog_level: illegal option -- \r\nusage: websrv_accesslog_level <0|1|2|3>",
                   {}},
        SysctlCase{"WifiOn", false, "sysctl cli_wifi_enabled 1", "CLI over WiFi enabled.", {true, 0, false, 0}},
        SysctlCase{"WifiWordIsWhole",
                   false,
                   "sysctl cli_wifi_enabled 10",
                   "cli_wifi_enabled: illegal option -- 10\r\nusage: cli_wifi_enabled <1|0>",
                   {}},
        SysctlCase{"UiOverlayAllLayers",
                   false,
                   "sysctl ui_debug 2",
                   "UI debug overlay enabled for all layers. Restart device for changes to take effect.",
                   {false, 0, false, 2}},
        SysctlCase{"DebugOn", false, "sysctl debug 1", "Debug enabled.", {false, 0, true, 0}},
        SysctlCase{"DebugOff", true, "sysctl debug 0", "Debug disabled.", {false, 0, false, 0}}),
    [](const ::testing::TestParamInfo<SysctlCase>& info) { return std::string(info.param.name); });

// Uses a single shell session throughout, so the command set has to change without restarting the
// shell.
TEST_F(Sysctl, DebugModeChangesTheNonVolatileFlagAndTheCommandsAtOnce) {
    with_shell([](cli_test::Terminal& terminal) {
        EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
        EXPECT_EQ(terminal.exchange("help\r").find("gpio"), std::string::npos);
        terminal.exchange("sysctl debug 1\r");
        EXPECT_TRUE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
        EXPECT_NE(terminal.exchange("help\r").find("gpio"), std::string::npos);
        // Completion echoes "gp", moves the cursor to column 4, just after the three characters of
        // ">: ", writes the whole word and erases the rest of the line.
        EXPECT_EQ(terminal.exchange("gp\t"), "gp\e[4Ggpio\e[0K");
        // Ctrl-C drops the completed "gpio" from the input line; without it the next command would
        // be appended to that word.
        terminal.exchange("\x03");
        terminal.exchange("sysctl debug 0\r");
        EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
        EXPECT_EQ(terminal.exchange("help\r").find("otp"), std::string::npos);
    });
}

TEST_F(Sysctl, AFailedSaveIsReportedInRed) {
    with_shell([](cli_test::Terminal& terminal) {
        // Switched off only after the hooks have run, so the typed command is what meets the
        // failing save.
        g_save_works = false;
        EXPECT_EQ(terminal.exchange("sysctl debug 1\r"),
                  std::string("sysctl debug 1\r\nDebug enabled.\r\n\e[31mCould not save the setting: it is lost at "
                              "the next restart.\e[0m") +
                      kPrompt);
        // The value stays in memory for this run.
        EXPECT_TRUE(sysctl_get_debug_enabled());
        EXPECT_FALSE(g_stored.debug_enabled);
    });
}

TEST_F(Sysctl, HookMirrorsTheStoredDebugModeIntoTheNonVolatileFlag) {
    // The flag starts opposite to the stored debug mode, so the check below can pass only if the
    // hook clears it.
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    g_stored = {true, 2, false, 1};
    cli_test::run_on_thread([] {
        sysctl_on_system_start();
        EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
        EXPECT_TRUE(sysctl_get_cli_wifi_enabled());
        EXPECT_EQ(sysctl_get_websrv_accesslog_level(), 2);
        EXPECT_EQ(sysctl_get_ui_debug_mode(), 1);
        // Loading must not write the settings back.
        EXPECT_EQ(g_saves, 0);
    });
}

// Covers a service that asks for a setting before the start hook has run: the call blocks instead
// of handing out a default.
TEST_F(Sysctl, AGetterBeforeTheLoadWaitsForIt) {
    g_stored.ui_debug_mode = 2;
    cli_test::run_on_thread([] {
        // No overlay mode has the value -1, so it shows that the getter has not returned yet.
        int read = -1;
        sim_test::spawn("Gui", TekoThreadPriorityNormal, [&] { read = sysctl_get_ui_debug_mode(); });
        teko_delay_ms(100);
        EXPECT_EQ(read, -1);
        sysctl_on_system_start();
        teko_delay_ms(10);
        EXPECT_EQ(read, 2);
    });
}

} // namespace
