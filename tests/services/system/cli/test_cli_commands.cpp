// The global registry's hook, the debug commands' presence and the general commands through a shell.

#include <cli_commands.h>

#include <cli_test.h>
#include <core_test.h>
#include <hal_test.h>

#include <core/log.h>
#include <core/record.h>
#include <sim_bkpsram.h>
#include <teko_hal_nvm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Five characters, with the line break in front. Answers are compared with this appended, so the
// break before the prompt belongs to the prompt and not to the command's output.
const char kPrompt[] = "\r\n>: ";

// Takes the place of the banner, so the shell's output starts with its own prompt.
void quiet_motd(void*) {}

// Copies the names while the registry is locked, so the result can be read after the unlock and
// does not follow later changes. To see a change, call it again.
std::set<std::string> names(CliRegistry* registry) {
    std::set<std::string> out;
    cli_registry_lock(registry);
    cli_registry_walk(
        registry,
        [](const char* name, const CliRegistryCommand*, void* context) {
            static_cast<std::set<std::string>*>(context)->insert(name);
        },
        &out);
    cli_registry_unlock(registry);
    return out;
}

class CliCommands : public sim_test::CoreTest {
  protected:
    // The backup memory is reset before the early NVM init reads it, so each test begins with the
    // debug flag clear. WithoutTheDebugFlagGpioIsUnknown depends on that and sets nothing itself.
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        hal_test::power_on_models();
        sim_bkpsram_reset();
        teko_hal_nvm_init_early();
    }

    // The hook, then `body` with a shell over "cli" at the other end of `terminal`.
    static void with_shell(const std::function<void(cli_test::Terminal&, CliRegistry*)>& body,
                           const sim_test::Options& options = {}) {
        cli_test::run_on_thread(
            [&] {
                // The hook comes before the open, because the registry is reached through the
                // record.
                cli_on_system_start();
                auto* registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
                // The shell gets one side and the terminal the other. The 8192 here is the bound
                // that LogNeverWaitsForAFullPipe checks against.
                PipeSideBundle bundle = pipe_alloc(8192, 1);
                CliShell* shell = cli_shell_alloc(quiet_motd, nullptr, bundle.bobs_side, registry, nullptr);
                // Hands the shell's side of the pipe to the shell, which is why the teardown below
                // frees just the terminal's side.
                cli_shell_free_pipe_on_exit(shell);
                cli_shell_start(shell);
                cli_test::Terminal terminal(bundle.alices_side);
                // Gives the shell time to start and print its first prompt, which the next line
                // throws away. The body then starts with an empty terminal, and an exchange
                // returns nothing but the echo and the answer.
                teko_delay_ms(20);
                terminal.take();
                body(terminal, registry);
                // Closing the terminal's side is what ends the shell, so it has to come before the
                // join. The shell object is freed after the join, when its thread no longer uses
                // it.
                pipe_free(bundle.alices_side);
                cli_shell_join(shell);
                cli_shell_free(shell);
                teko_record_close(RECORD_CLI);
            },
            options);
    }
};

TEST_F(CliCommands, HookRegistersEveryTableRowAndDebugCommandsFollowTheFlag) {
    // Set before the hook runs, since the hook decides from this flag whether the debug commands
    // are registered.
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    cli_test::run_on_thread([] {
        cli_on_system_start();
        auto* registry = static_cast<CliRegistry*>(teko_record_open(RECORD_CLI));
        std::set<std::string> listed = names(registry);
        // Counts every name with the debug flag on. The 31 further down is this number less `gpio`
        // and `otp`, so a new ordinary command raises both.
        EXPECT_EQ(listed.size(), 33u);
        for(const char* name : {"status_lights", "sl_cli", "echo", "top", "netstat", "sysctl", "gpio", "otp"}) {
            EXPECT_EQ(listed.count(name), 1u) << name;
        }
        CliRegistryCommand command;
        TekoString* key = teko_string_alloc_set_str("sl_cli");
        ASSERT_TRUE(cli_registry_get_command(registry, key, &command));
        EXPECT_EQ(command.flags, CliCommandFlagExclusive);
        EXPECT_NE(command.run_semaphore, nullptr);
        teko_string_set_str(key, "js");
        ASSERT_TRUE(cli_registry_get_command(registry, key, &command));
        EXPECT_EQ(command.stack_depth, 8192u);
        teko_string_free(key);

        teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
        // Applies the cleared flag to a registry that is already filled: the debug rows have to
        // leave it without a second run of the hook.
        cli_command_update_debug_mode();
        listed = names(registry);
        EXPECT_EQ(listed.size(), 31u);
        EXPECT_EQ(listed.count("gpio"), 0u);
        EXPECT_EQ(listed.count("otp"), 0u);
        teko_record_close(RECORD_CLI);
    });
}

struct CommandCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> typed; // one after the other; the last one's answer is compared
    std::string expected;
    // GoogleTest finds this friend through the argument's type and prints the short name instead
    // of the bytes of the whole case.
    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class CliCommandBytes : public CliCommands, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CliCommandBytes, Answer) {
    const CommandCase& c = GetParam();
    // Has to precede with_shell, which runs the hook: set later, the flag would leave `gpio` and
    // `otp` out of the registry.
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    with_shell([&](cli_test::Terminal& terminal, CliRegistry*) {
        std::string last;
        // Each answer overwrites the one before. In OtpCancelled the echo and the question that
        // follow the first entry are dropped, and just the reply to "xn" is compared.
        for(const std::string& bytes : c.typed) last = terminal.exchange(bytes);
        EXPECT_EQ(last, c.expected);
    });
}

// Has no line break at its end, unlike the two texts below. The prompt's own break ends this line,
// while after those two it leaves an empty line.
const std::string kGpioUsage =
    "Usage:\r\ngpio <pin_name> <0|1>\t - Set gpio value\r\nPins: en_back_disp, en_front_disp, "
    "en_audio";
const std::string kOtpUsage = "Usage:\r\notp <cmd>\r\nCmd list:\r\n\tdump - dump OTP content\r\n\tprogram - program "
                              "OTP\r\n";
const std::string kProgramUsage = "Usage:\r\notp program <OTP1/OTP2/OTP3/OTP4> <data>\r\n";

// The `otp program` rows fail one check at a time. Seven digits are odd, `g` is not hex, 258
// digits make 129 bytes where a block dumps as 128, and 1337 is two bytes of the four needed.
// Typed 3713 is read low byte first as 0x1337. In 13370301 the third byte says index 3 while the
// target is OTP2. At the question, `x` is neither echoed nor taken as an answer, so "xn" cancels
// on the `n`.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliCommandBytes,
    ::testing::Values(
        CommandCase{"EchoKeepsTheText", {"echo a  b\r"}, std::string("echo a  b\r\na  b\r\n") + kPrompt},
        CommandCase{"EchoEmpty", {"echo\r"}, std::string("echo\r\n\r\n") + kPrompt},
        CommandCase{
            "StubRowSaysSo", {"tar\r"}, std::string("tar\r\nCommand tar is not available in this build\r\n") + kPrompt},
        CommandCase{"GpioBadValue", {"gpio en_audio 2\r"}, "gpio en_audio 2\r\n" + kGpioUsage + kPrompt},
        CommandCase{"GpioBadPin", {"gpio speaker 1\r"}, "gpio speaker 1\r\n" + kGpioUsage + kPrompt},
        CommandCase{"GpioDrives", {"gpio en_audio 1\r"}, std::string("gpio en_audio 1\r\nPin en_audio => 1") + kPrompt},
        CommandCase{"OtpAlone", {"otp\r"}, "otp\r\n" + kOtpUsage + kPrompt},
        CommandCase{"OtpDumpWithoutBlock",
                    {"otp dump OTP5\r"},
                    std::string("otp dump OTP5\r\nUsage:\r\notp dump <OTP1/OTP2/OTP3/OTP4>\r\n") + kPrompt},
        CommandCase{
            "OtpDumpBlankBlock", {"otp dump otp4\r"}, "otp dump otp4\r\n" + std::string(256, 'f') + "\r\n" + kPrompt},
        CommandCase{
            "OtpOddDigits", {"otp program OTP2 1337020\r"}, "otp program OTP2 1337020\r\n" + kProgramUsage + kPrompt},
        CommandCase{
            "OtpNotHex", {"otp program OTP2 13370g00\r"}, "otp program OTP2 13370g00\r\n" + kProgramUsage + kPrompt},
        CommandCase{"OtpTooLong",
                    {"otp program OTP2 " + std::string(258, '0') + "\r"},
                    "otp program OTP2 " + std::string(258, '0') + "\r\n" + kProgramUsage + kPrompt},
        CommandCase{"OtpShort",
                    {"otp program OTP2 1337\r"},
                    std::string("otp program OTP2 1337\r\nError: Data too short for OTP header (min 4 bytes)\r\n") +
                        kPrompt},
        CommandCase{"OtpBadMagic",
                    {"otp program OTP2 37130200\r"},
                    std::string("otp program OTP2 37130200\r\nError: Invalid magic value 0x1337, expected 0x3713\r\n") +
                        kPrompt},
        CommandCase{"OtpIndexMismatch",
                    {"otp program otp2 13370301\r"},
                    std::string("otp program otp2 13370301\r\nError: OTP index mismatch - data contains index 3, but "
                                "writing to OTP2\r\n") +
                        kPrompt},
        CommandCase{"OtpAsksAndKeepsWaiting", {"otp program OTP2 13370201\r", "x"}, ""},
        CommandCase{"OtpCancelled", {"otp program OTP2 13370201\r", "xn"}, std::string("\r\nCancelled.") + kPrompt}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(CliCommands, OtpProgramsAfterYes) {
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        // The bytes 13 37 read low byte first give 0x3713, then 03 is the index and 05 the
        // version. The trailing aa is payload, which the header check does not look at.
        EXPECT_EQ(terminal.exchange("otp program OTP3 13370305aa\r"),
                  "otp program OTP3 13370305aa\r\nOTP header validated: magic=0x3713, index=3, version=5\r\n"
                  "Warning! This operation is irreversible! Are you sure? y/n\r\n");
        // One key answers the question, without a carriage return and without an echo. The capital
        // letter counts as yes too.
        EXPECT_EQ(terminal.exchange("Y"), std::string("Programming OTP...\r\nDone\r\n") + kPrompt);
        // Five programmed bytes are ten digits, and the 246 that follow are the untouched rest of
        // the 128-byte block, which reads as ff.
        EXPECT_EQ(terminal.exchange("otp dump OTP3\r"),
                  "otp dump OTP3\r\n13370305aa" + std::string(246, 'f') + "\r\n" + kPrompt);
    });
}

TEST_F(CliCommands, WithoutTheDebugFlagGpioIsUnknown) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        EXPECT_EQ(terminal.exchange("gpio en_audio 1\r"),
                  std::string("gpio en_audio 1\r\n\e[31mcould not find command `gpio`, try `help`\e[0m") + kPrompt);
    });
}

struct UptimeCase {
    // In milliseconds. The second case is one day, one hour, one minute and one second, or 90061
    // s, less the 20 ms of the start, so it lands exactly on the new second. In the other two the
    // extra 20 ms vanish, because parts of a second are cut off.
    uint32_t tick;
    const char* expected;
};

class CliUptime : public CliCommands, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(CliUptime, Fields) {
    sim_test::Options options;
    // The clock has to start at this value, so it travels in the options that with_shell hands to
    // the thread's start.
    options.initial_tick = GetParam().tick;
    with_shell(
        [](cli_test::Terminal& terminal, CliRegistry*) {
            const std::string got = terminal.exchange("uptime\r");
            EXPECT_EQ(got, std::string("uptime\r\n") + GetParam().expected + kPrompt);
        },
        options);
}

// The shell's start takes 20 ms of the clock before the command reads it.
INSTANTIATE_TEST_SUITE_P(Commands, CliUptime,
                         ::testing::Values(UptimeCase{0, "Uptime: 00d 00h 00m 00s"},
                                           UptimeCase{90061000 - 20, "Uptime: 01d 01h 01m 01s"},
                                           UptimeCase{86400000u * 12 + 3599000, "Uptime: 12d 00h 59m 59s"}));

TEST_F(CliCommands, TopZeroPrintsOneTableWithoutCursorHome) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        // An interval of 0 means one pass: the command returns to the prompt by itself, with no
        // Ctrl+C.
        const std::string got = terminal.exchange("top 0\r", 200);
        EXPECT_EQ(got.find("\e[1;1H"), std::string::npos);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The tests below use the same form.
        EXPECT_EQ(got.rfind("top 0\r\nThreads: ", 0), 0u) << got;
        EXPECT_NE(got.find("AppID             Name                 State"), std::string::npos);
        EXPECT_NE(got.find("top                  "), std::string::npos) << "the command's own thread is listed";
        // The last nine characters are the four of the erase-to-end sequence and the five of the
        // prompt.
        EXPECT_EQ(got.substr(got.size() - 9), std::string("\e[0J") + kPrompt);
        EXPECT_EQ(std::count(got.begin(), got.end(), 'T') >= 1, true);
    });
}

TEST_F(CliCommands, TopRefreshesUntilCtrlC) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        // Passes come at about 0, 100 and 200 ms, and the 250 ms wait ends before a fourth. A
        // different interval or wait changes the count below.
        const std::string got = terminal.exchange("top 100\r", 250);
        EXPECT_EQ(got.rfind("top 100\r\n\e[1;1HThreads: ", 0), 0u);
        size_t passes = 0;
        for(size_t at = got.find("\e[1;1H"); at != std::string::npos; at = got.find("\e[1;1H", at + 1)) passes++;
        EXPECT_EQ(passes, 3u);
        // Byte 3 is what a terminal sends for Ctrl+C. The comparison takes the prompt alone, since
        // another pass may come before it.
        const std::string rest = terminal.exchange("\x03", 150);
        EXPECT_EQ(rest.substr(rest.size() - 5), kPrompt);
    });
}

TEST_F(CliCommands, LogStreamsAtTheGivenLevelAndRestoresIt) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        // Starts from a level other than the one asked for, so that restoring it afterwards can be
        // told from leaving it at debug.
        teko_log_set_level(TekoLogLevelInfo);
        EXPECT_EQ(terminal.exchange("log debug\r"),
                  "log debug\r\nCurrent log level: debug\r\nUse <log ?> to list available log levels\r\n"
                  "Press CTRL+C to stop...\r\n");
        EXPECT_EQ(teko_log_get_level(), TekoLogLevelDebug);
        TEKO_LOG_D("Probe", "seen at debug");
        teko_delay_ms(10);
        EXPECT_NE(terminal.take().find("Probe"), std::string::npos);
        terminal.type("\x03", 200);
        EXPECT_EQ(terminal.take(), kPrompt);
        EXPECT_EQ(teko_log_get_level(), TekoLogLevelInfo);
        // Info passes the restored level, so silence here means that the command no longer streams
        // to the terminal, not that the level filtered the line.
        TEKO_LOG_I("Probe", "after the command");
        teko_delay_ms(10);
        EXPECT_EQ(terminal.take(), "");
    });
}

TEST_F(CliCommands, LogWithoutLevelKeepsItAndAnUnknownLevelListsThem) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        teko_log_set_level(TekoLogLevelWarn);
        EXPECT_EQ(terminal.exchange("log\r").rfind("log\r\nCurrent log level: warn\r\n", 0), 0u);
        terminal.type("\x03", 200);
        EXPECT_EQ(teko_log_get_level(), TekoLogLevelWarn);
        const std::string list = terminal.exchange("log ?\r");
        EXPECT_EQ(list.rfind("log ?\r\n<log> — start logging", 0), 0u);
        // One break after the echo, seven lines of text and the break in the prompt. The prompt
        // shows that `log ?` returns at once instead of streaming.
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1 + 7 + 1);
        EXPECT_EQ(teko_log_get_level(), TekoLogLevelWarn);
    });
}

TEST_F(CliCommands, LogNeverWaitsForAFullPipe) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        // Also reads the command's opening text, so the pipe is empty when the flood begins.
        terminal.exchange("log info\r");
        // Nobody reads the terminal: the pipe fills, and logging goes on without blocking.
        for(int i = 0; i < 400; i++) TEKO_LOG_I("Flood", "line %d of a log that no terminal reads", i);
        // The message text alone is at least 38 characters a line, so 400 lines exceed 15000 and
        // cannot fit in the pipe.
        const std::string got = terminal.take();
        EXPECT_LE(got.size(), 8192u);
        // The oldest lines are the ones kept and what does not fit is lost. The space after the 0
        // keeps the match to the first line.
        EXPECT_NE(got.find("line 0 "), std::string::npos);
        terminal.type("\x03", 200);
        // Looks for the prompt anywhere, because log text may still stand before it.
        EXPECT_NE(terminal.take().find(kPrompt), std::string::npos);
    });
}

TEST_F(CliCommands, FreeListsSixFigures) {
    with_shell([](cli_test::Terminal& terminal, CliRegistry*) {
        const std::string got = terminal.exchange("free\r");
        for(const char* label : {"Free heap size: ", "Total heap size: ", "Minimum heap size: ", "Maximum heap block: ",
                                 "Pool free: ", "Maximum pool block: "}) {
            EXPECT_NE(got.find(label), std::string::npos) << label;
        }
        // The echo's break, one for each of the six figures and the one in the prompt.
        EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 1 + 6 + 1);
    });
}

TEST_F(CliCommands, BannerEndsWithTheFirmwareVersion) {
    cli_test::run_on_thread([] {
        PipeSideBundle bundle = pipe_alloc(8192, 1);
        // The banner is written to stdout, so this thread's stdio is pointed at the pipe. Nobody
        // reads until the banner is complete, so the pipe has to hold all of it.
        pipe_install_as_stdio(bundle.bobs_side);
        cli_main_motd(nullptr);
        // Pushes buffered text into the pipe while stdout still leads there. The callbacks are
        // then removed before the pipe is freed, so no later output can reach freed memory.
        fflush(stdout);
        teko_thread_set_stdout_callback(nullptr, nullptr);
        teko_thread_set_stdin_callback(nullptr, nullptr);
        cli_test::Terminal terminal(bundle.alices_side);
        const std::string got = terminal.take();
        EXPECT_NE(got.find("\e[38;2;255;130;0m"), std::string::npos);
        EXPECT_NE(got.find("Welcome to Kestrin \e[93mU5"), std::string::npos);
        EXPECT_NE(got.find("Run `help` or `?` to list available commands\r\n\r\n\e[0m"), std::string::npos);
        EXPECT_NE(got.find("Firmware version: "), std::string::npos);
        pipe_free(bundle.alices_side);
        // No shell has taken over this side, so both are freed here, unlike in with_shell.
        pipe_free(bundle.bobs_side);
    });
}

} // namespace
