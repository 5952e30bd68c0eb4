// The shell over a pipe: byte tables of what the user types and what the terminal receives.

#include <cli/cli.h>

#include <cli_test.h>
#include <core_test.h>

#include <core/memmgr.h>
#include <core/semaphore.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs a real shell on one side of a pipe and plays the user on the other, comparing the terminal
// output byte for byte, escape sequences included. ShellFixture starts the shell and ends it, and
// cli_test::Terminal types and collects the replies. Line editing, history and completion are
// tables run by one body, while tests that need other threads, two shells or a look at the pipe
// have bodies of their own. The registry is borrowed by the shell, so the fixture lives in an
// inner scope that closes before cli_registry_free.
const char kPrompt[] = "\r\n>: ";

// Prints no line break, because the prompt that follows starts with one.
void motd(void*) {
    printf("MOTD");
}

// Echoes its arguments as "[args]".
void say(PipeSide*, TekoString* args, void*) {
    printf("[%s]", teko_string_get_cstr(args));
}

// Reads standard input until Ctrl+C and reports what came before it.
void reader(PipeSide* pipe, TekoString*, void*) {
    std::string got;
    // The poll itself consumes a byte each time, so typed text is used up here: "abc" and Ctrl+C
    // take four polls. A broken pipe also ends the loop, which lets the shell be joined if the
    // user leaves. The sleep happens only when nothing is waiting.
    while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        if(pipe_bytes_available(pipe) == 0) teko_delay_ms(5);
    }
    printf("stopped");
}

// Holds until the test gives the semaphore in its context.
void hold(PipeSide*, TekoString*, void* context) {
    // There is no timeout, so a test that starts this command must give the semaphore before its
    // fixture is destroyed, or the join would wait for ever.
    teko_semaphore_acquire(static_cast<TekoSemaphore*>(context), TekoWaitForever);
    printf("held");
}

// A shell over a registry of a few commands, its user at the other end of the pipe.
class ShellFixture {
  public:
    // The prompt and the pipe option are set between allocation and start, before the shell's
    // thread can use them. The registry stays the caller's and must outlive the fixture.
    explicit ShellFixture(CliRegistry* registry, const char* prompt = nullptr) {
        PipeSideBundle bundle = pipe_alloc(8192, 1);
        user_ = bundle.alices_side;
        shell_ = cli_shell_alloc(motd, nullptr, bundle.bobs_side, registry, nullptr);
        if(prompt) cli_shell_set_prompt(shell_, prompt);
        // From here on the shell owns its side of the pipe, which is why the destructor frees only
        // the user's side.
        cli_shell_free_pipe_on_exit(shell_);
        cli_shell_start(shell_);
        // Lets the shell's thread print its banner and first prompt before the test begins to
        // type.
        teko_delay_ms(20);
    }
    // The order matters: freeing the user's side breaks the pipe, which makes the shell end, so
    // the join can return. Only then is the shell freed, as its thread uses it until the end.
    ~ShellFixture() {
        if(user_) pipe_free(user_);
        cli_shell_join(shell_);
        cli_shell_free(shell_);
    }
    cli_test::Terminal terminal() { return cli_test::Terminal(user_); }
    CliShell* shell() { return shell_; }

  private:
    PipeSide* user_;
    CliShell* shell_;
};

// The names are chosen for the completion tests: "sa" fits only say, while "stat" fits both stats
// and status. They are added out of alphabetical order, yet the listings are expected sorted. The
// caller frees the registry.
CliRegistry* test_registry() {
    CliRegistry* registry = cli_registry_alloc();
    cli_registry_add_command(registry, "say", CliCommandFlagDefault, say, nullptr);
    cli_registry_add_command(registry, "reader", CliCommandFlagDefault, reader, nullptr);
    cli_registry_add_command(registry, "status", CliCommandFlagDefault, say, nullptr);
    cli_registry_add_command(registry, "stats", CliCommandFlagDefault, say, nullptr);
    return registry;
}

class Shell : public sim_test::CoreTest {};

TEST_F(Shell, BannerThenPrompt) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            EXPECT_EQ(fixture.terminal().take(), std::string("MOTD") + kPrompt);
        }
        cli_registry_free(registry);
    });
}

// The user's side went before the shell's thread first ran (a connection reset at once): the shell still
// frees its own side, as it was asked to.
TEST_F(Shell, PipeBrokenBeforeTheShellRanIsFreed) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        // Measured after the registry exists and before the pipe does, so that the later
        // comparison covers just the pipe and the shell.
        const size_t before = memmgr_get_free_heap();
        PipeSideBundle bundle = pipe_alloc(8192, 1);
        CliShell* shell = cli_shell_alloc(motd, nullptr, bundle.bobs_side, registry, nullptr);
        cli_shell_free_pipe_on_exit(shell);
        // Breaks the pipe before the start, so the shell meets a broken pipe from its first read.
        // It must still end by itself, or the join below would hang.
        pipe_free(bundle.alices_side);
        cli_shell_start(shell);
        cli_shell_join(shell);
        cli_shell_free(shell);
#if !defined(TEKO_LIBC_HEAP)
        // An equal heap shows that the shell freed its own side, since the test frees only the
        // other one.
        EXPECT_EQ(memmgr_get_free_heap(), before);
#else
        (void)before;
#endif
        cli_registry_free(registry);
    });
}

// Only the reply to the last string is compared. Earlier strings prepare the state, as in {"sy",
// "\e[D"}, where the echo of "sy" is not part of the expected "\e[1D".
struct ByteCase {
    const char* name;
    std::vector<std::string> typed; // sent one after the other, settling between them
    std::string expected; // what the last one gives back
    friend void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }
};

class ShellBytes : public Shell, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(ShellBytes, Exchange) {
    const ByteCase& c = GetParam();
    cli_test::run_on_thread([&] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            std::string last;
            // Each round overwrites the previous reply. The banner is in no expected text either,
            // so exchange must leave out what arrived before it typed.
            for(const std::string& bytes : c.typed) last = terminal.exchange(bytes);
            EXPECT_EQ(last, c.expected);
        }
        cli_registry_free(registry);
    });
}

// Fills the line exactly to its limit, so the single "b" typed next is refused with a bell. A
// shorter text would simply echo it.
const std::string kLong(CLI_SHELL_LINE_LENGTH_MAX, 'a');

// Columns count from 1 and the prompt ">: " takes three, so text starts at column 4. With "abc"
// typed, Home goes to 4 and End to 7; Ctrl+W on "say abc" cuts from column 4 + 4 = 8. Backspace
// after the "a" of "abc" steps back one, rewrites "bc", erases the rest and steps back two. A line
// feed straight after a carriage return is swallowed, even when it arrives later, but two line
// feeds are two enters.
INSTANTIATE_TEST_SUITE_P(
    Editor, ShellBytes,
    ::testing::Values(
        ByteCase{"UnknownCommand",
                 {"frob\r"},
                 std::string("frob\r\n\e[31mcould not find command `frob`, try `help`\e[0m") + kPrompt},
        ByteCase{"CommandOnItsThreadWithArgs", {"say a  b\r"}, std::string("say a  b\r\n[a  b]") + kPrompt},
        ByteCase{"BlankLineOnlyPrompts", {"   \r"}, std::string("   ") + kPrompt},
        ByteCase{"CtrlCDiscardsTheLine", {"say x", "\x03"}, std::string("^C") + kPrompt},
        ByteCase{"CtrlCThenEnterRunsNothing", {"say x\x03", "\r"}, kPrompt},
        ByteCase{"InsertInside", {"sy", "\e[D"}, "\e[1D"},
        ByteCase{"InsertInsideEchoes", {"sy\e[D", "a"}, "\e[4ha\e[4l"},
        ByteCase{"InsertedLineRuns", {"sy\e[Da\e[C 1\r"}, std::string("sy\e[1D\e[4ha\e[4l\e[1C 1\r\n[1]") + kPrompt},
        ByteCase{"LeftAtStartSilent", {"\e[D"}, ""}, ByteCase{"BackspaceAtStartRings", {"\x7f"}, "\a"},
        ByteCase{"BackspaceInside", {"abc\e[D\e[D", "\x08"}, "\e[1Dbc\e[0K\e[2D"},
        ByteCase{"HomeEnd", {"abc", "\e[H\e[F"}, "\e[4G\e[7G"},
        ByteCase{"HomeEndOfTheKeypad", {"abc", "\e[1~\e[4~\eOH\eOF"}, "\e[4G\e[7G\e[4G\e[7G"},
        ByteCase{"DeleteUnderTheCursor", {"abc\e[D\e[D", "\e[3~"}, "c\e[0K\e[1D"},
        ByteCase{"DeleteAtTheEndRings", {"abc", "\e[3~"}, "\a"},
        ByteCase{"DeletedLineRuns", {"sayx\e[D\e[3~ 2\r"}, std::string("sayx\e[1D\e[0K 2\r\n[2]") + kPrompt},
        ByteCase{"LineFeedEnters", {"say 1\n"}, std::string("say 1\r\n[1]") + kPrompt},
        ByteCase{"CrLfEntersOnce", {"say 1\r\n"}, std::string("say 1\r\n[1]") + kPrompt},
        ByteCase{"CrLfSplitEntersOnce", {"say 1\r", "\n"}, ""},
        ByteCase{"TwoLineFeedsAreTwoEnters", {"say 1\n\n"}, std::string("say 1\r\n[1]") + kPrompt + kPrompt},
        ByteCase{"CtrlWordLeftRight", {"ab cd", "\e[1;5D\e[1;5D\e[1;5C"}, "\e[7G\e[6G\e[7G"},
        ByteCase{"CtrlWDeletesTheWord", {"say abc", "\x17"}, "\e[8G\e[0K\e[8G"},
        ByteCase{"CtrlWAfterFirstWord", {"say", "\x17"}, "\e[4G\e[0K\e[4G"},
        ByteCase{"ClearScreen", {"ab", "\x0c"}, "\e[2J\e[3J\e[1;1H>: ab\e[6G"},
        ByteCase{"LineHasABound", {kLong, "b"}, "\a"}, ByteCase{"ModifiedPrintableIgnored", {"\ex"}, ""},
        ByteCase{"HighBytesIgnored", {"\xe9"}, ""}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

// A recalled entry is drawn from column 1, prompt included, and the rest of the row is erased so
// that a longer line leaves nothing behind. Repeating a command moves it instead of adding it:
// after 1, 2, 1 two Ups show 1 and then 2. Editing a recalled "say 1" stores "say 1x" as a new
// entry in front and keeps the old one. An Up with nothing older prints nothing.
INSTANTIATE_TEST_SUITE_P(
    History, ShellBytes,
    ::testing::Values(ByteCase{"UpShowsTheLast", {"say 1\r", "say 2\r", "\e[A"}, "\e[1G>: say 2\e[0K"},
                      ByteCase{"UpStopsAtTheOldest", {"say 1\r", "\e[A", "\e[A"}, ""},
                      ByteCase{"DownBackToTheEditLine", {"say 1\r", "\e[A", "\e[B"}, "\e[1G>: \e[0K"},
                      ByteCase{"SameCommandStoredOnce", {"say 1\r", "say 1\r", "\e[A\e[A"}, "\e[1G>: say 1\e[0K"},
                      ByteCase{"RepeatMovesToFront",
                               {"say 1\r", "say 2\r", "say 1\r", "\e[A\e[A"},
                               "\e[1G>: say 1\e[0K\e[1G>: say 2\e[0K"},
                      ByteCase{"EditingAnEntryLeavesItAlone",
                               {"say 1\r", "\e[Ax\r", "\e[A\e[A"},
                               "\e[1G>: say 1x\e[0K\e[1G>: say 1\e[0K"}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

// The list is drawn below the line and the cursor then returns: after "stat" it goes up one row
// and to column 4 + 4 = 8. Cells are 30 wide, so the second name starts at column 31, and moving
// the selection redraws just the old and the new cell. Enter takes the selected name without
// running it. A lone escape could begin a longer sequence, so it closes the list only after the
// decoder's window has passed.
INSTANTIATE_TEST_SUITE_P(
    Completion, ShellBytes,
    ::testing::Values(
        ByteCase{"OneVariantCompletes", {"he", "\t"}, "\e[4Ghelp\e[0K"},
        ByteCase{"OneVariantRuns", {"sa\t 7\r"}, std::string("sa\e[4Gsay\e[0K 7\r\n[7]") + kPrompt},
        ByteCase{"ListOfTwo",
                 {"stat", "\t"},
                 "\n\r\e[7mstats                         \e[0mstatus                        \e[0J\e[1A\e[8G"},
        ByteCase{"RightMovesTheSelection",
                 {"stat\t", "\e[C"},
                 "\n\r\e[1Gstats                         \e[1G\e[31G\e[7mstatus                        \e[0m\e[1A"
                 "\e[8G"},
        ByteCase{"EnterSelects", {"stat\t\e[C", "\r"}, "\e[4Gstatus\e[0K\e[10G\e[0J\e[10G"},
        ByteCase{"NoneInTheArguments", {"say x", "\t"}, "\n\r\e[31mno completions\e[0m\e[0J\e[1A\e[9G"},
        ByteCase{"ArrowsInAnEmptyListDoNothing", {"say x\t", "\e[A\e[B\e[C\e[D\t"}, ""},
        ByteCase{"EscapeClosesAfterTheWindow", {"say x\t", "\e"}, "\e[9G\e[0J\e[9G"},
        ByteCase{"OtherKeyClosesAndActs", {"say x\t", "y"}, "\e[9G\e[0J\e[9Gy"}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

TEST_F(Shell, TabOnAnEmptyLineListsEveryCommandInThreeColumns) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            const std::string got = terminal.exchange("\t");
            // reader say stats status, then ? exit help: seven names, two full rows.
            EXPECT_EQ(got.substr(0, 2), "\n\r");
            // The first name starts out selected, shown by the reverse video code before it.
            EXPECT_NE(got.find("\e[7mreader"), std::string::npos);
            for(const char* name : {"say", "stats", "status", "?", "exit", "help"}) {
                EXPECT_NE(got.find(name), std::string::npos) << name;
            }
            // One return opens the list and one ends each of the two full rows: 1 + 2 = 3.
            EXPECT_EQ(std::count(got.begin(), got.end(), '\r'), 3);
            // Seven names in three columns need three rows, so the cursor climbs three and lands
            // on column 4, where the empty line begins.
            EXPECT_NE(got.find("\e[0J\e[3A\e[4G"), std::string::npos);
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, HistoryKeepsNineCommands) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            for(int i = 1; i <= 12; i++) terminal.type("say " + std::to_string(i) + "\r");
            std::string shown;
            for(int i = 0; i < 9; i++) shown = terminal.exchange("\e[A");
            // Twelve commands were typed and nine are kept, 4 to 12, so the ninth Up reaches "say
            // 4". One more Up has nowhere to go and prints nothing.
            EXPECT_EQ(shown, "\e[1G>: say 4\e[0K");
            EXPECT_EQ(terminal.exchange("\e[A"), "");
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, KeysWhileACommandRunsReachIt) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            // No prompt follows the echo, because the command is still running.
            EXPECT_EQ(terminal.exchange("reader\r"), "reader\r\n");
            // The letters are not echoed: while the command runs they go to it and not to the line
            // editor. Ctrl+C ends the command, not the shell, so a prompt comes back.
            EXPECT_EQ(terminal.exchange("abc\x03"), std::string("stopped") + kPrompt);
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, CtrlDEndsTheShellAndBreaksThePipe) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            // Ctrl+D ends the shell even with a half-typed line, which is neither run nor followed
            // by a prompt.
            EXPECT_EQ(terminal.exchange("say\x04", 300), "say^D");
            // The user's side sees the pipe broken because the leaving shell freed its own side,
            // as the fixture asked.
            EXPECT_EQ(pipe_state(terminal.side()), PipeStateBroken);
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, ExitEndsTheShell) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            // No prompt comes after the line break, as the shell is already ending.
            EXPECT_EQ(terminal.exchange("exit\r", 300), "exit\r\n");
            EXPECT_EQ(pipe_state(terminal.side()), PipeStateBroken);
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, HelpListsBothRegistries) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            const std::string got = terminal.exchange("help\r");
            // Searching backwards from position 0 can match only at the start, so this checks how
            // the text begins without fixing the rest.
            EXPECT_EQ(got.rfind("help\r\nAvailable commands:\r\n\e[32mreader", 0), 0u) << got;
            // Three names a row, counted across both registries.
            EXPECT_NE(got.find("status                        ?                             exit                "
                               "          \r\nhelp                          \e[0m"),
                      std::string::npos);
            EXPECT_NE(got.find("\e[0m\r\nFind out more: "), std::string::npos);
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, NotificationAboveAHalfTypedLine) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry, "dev");
            cli_test::Terminal terminal = fixture.terminal();
            // Leaves the cursor between "b" and "c", so the test also covers putting it back in
            // the middle of the line.
            terminal.exchange("say abc\e[D");
            CliShell* shell = fixture.shell();
            bool printed = false;
            // Printing is done from another thread, as the call returns only after the shell has
            // handled the request. The lambda refers to locals of this test, so the thread has to
            // finish before they go; the delay and the check on printed see to that.
            sim_test::spawn("Notifier", TekoThreadPriorityNormal, [&] {
                TekoString* text = teko_string_alloc_set_str("first\r\nsecond");
                cli_shell_notification_print(shell, text);
                teko_string_free(text);
                printed = true;
            });
            teko_delay_ms(50);
            EXPECT_TRUE(printed);
            // Each line of the text gets its own tag, and the typed line is then drawn again
            // below. The prompt "dev>: " takes six columns and "say abc" seven, so the end is
            // column 14 and the restored cursor is at 13.
            EXPECT_EQ(terminal.take(), "\e[1G\e[96m[dev]\e[0m first\e[0m\e[0K\r\n"
                                       "\e[96m[dev]\e[0m second\e[0m\e[0K\r\n"
                                       "\e[1Gdev>: say abc\e[0K\e[13G");
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, NotifiersBeyondTheQueueWait) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            // While a command runs the shell takes no request, so the queue of four fills up.
            terminal.type("reader\r");
            int printed = 0;
            // Six notifiers against a queue of four: four requests can be queued and two threads
            // have to wait for room.
            for(int i = 0; i < 6; i++) {
                sim_test::spawn("Notifier", TekoThreadPriorityNormal, [&] {
                    TekoString* text = teko_string_alloc_set_str("n");
                    cli_shell_notification_print(fixture.shell(), text);
                    teko_string_free(text);
                    printed++;
                });
            }
            teko_delay_ms(50);
            // Still zero although four requests fit in the queue: a notifier returns after its
            // text is shown, not when it is queued.
            EXPECT_EQ(printed, 0);
            // Ctrl+C ends the running command, so the shell takes requests again and all six
            // notifiers get through.
            terminal.type("\x03", 200);
            EXPECT_EQ(printed, 6);
            const std::string got = terminal.take();
            size_t count = 0;
            // With no prompt set, the tag is the word "notification". Counting the tags proves
            // that no text was lost or printed twice.
            for(size_t at = got.find("[notification]"); at != std::string::npos;
                at = got.find("[notification]", at + 1)) {
                count++;
            }
            EXPECT_EQ(count, 6u);
        }
        cli_registry_free(registry);
    });
}

TEST_F(Shell, ExclusiveCommandRunsOnceAcrossShells) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        // Starts empty, so the first command to take it blocks until the test gives it.
        TekoSemaphore* release = teko_semaphore_alloc(1, 0);
        cli_registry_add_command(registry, "solo", CliCommandFlagExclusive, hold, release);
        {
            ShellFixture first(registry);
            ShellFixture second(registry);
            cli_test::Terminal one = first.terminal();
            cli_test::Terminal two = second.terminal();
            // Drops the banner, since the reply of this shell is later read with take and must
            // begin at "solo".
            one.take();
            one.type("solo\r");
            // The first shell is still inside the command, so the second is refused at once
            // instead of being made to wait.
            EXPECT_EQ(two.exchange("solo\r"),
                      std::string("solo\r\n\e[31mcommand `solo` can only be run once, try closing other instances of "
                                  "the CLI shell\e[0m") +
                          kPrompt);
            teko_semaphore_release(release);
            teko_delay_ms(50);
            EXPECT_EQ(one.take(), std::string("solo\r\nheld") + kPrompt);
            // The refused shell goes on working: its line is empty and it answers with a new
            // prompt.
            EXPECT_EQ(two.exchange("\x03"), std::string("^C") + kPrompt);
            // Given in advance, so the next run finds the semaphore available and prints "held"
            // within the same exchange. That it runs at all shows that the first shell gave up its
            // exclusive hold.
            teko_semaphore_release(release);
            EXPECT_EQ(two.exchange("solo\r"), std::string("solo\r\nheld") + kPrompt);
        }
        // The command reaches the semaphore through its context, so it is freed only after both
        // shells have been joined.
        teko_semaphore_free(release);
        cli_registry_free(registry);
    });
}

// A command that must not run beside an application asks the guard first, and gives it back after its run, also
// when another rule then refuses it.
TEST_F(Shell, ParallelUnsafeCommandsRunOnlyWhenTheGuardLetsThem) {
    struct Guard {
        bool app_open = true;
        int held = 0;
        int released = 0;
    };
    // Both objects are static because the guard holds plain function pointers: lambdas without
    // captures can reach static variables but not locals.
    static Guard state;
    static const CliAppGuard guard = {
        [](void*) {
            if(state.app_open) return false;
            state.held++;
            return true;
        },
        [](void*) { state.released++; },
        nullptr,
    };
    cli_test::run_on_thread([] {
        CliRegistry* registry = test_registry();
        cli_registry_add_command(registry, "unsafe", CliCommandFlagParallelUnsafe, say, nullptr);
        // The guard is set for the library and not for one shell or registry, so it is cleared
        // again at the end; otherwise later tests would run under it.
        cli_set_app_guard(&guard);
        {
            ShellFixture fixture(registry);
            cli_test::Terminal terminal = fixture.terminal();
            terminal.take();
            EXPECT_EQ(terminal.exchange("unsafe x\r"),
                      std::string("unsafe x\r\n\e[31mthis command cannot be run while an application is open\e[0m") +
                          kPrompt);
            // A refusal by the guard takes no hold, so there is nothing to give back.
            EXPECT_EQ(state.held, 0);
            // Runs while app_open is still true, as a command without the flag is not subject to
            // the guard.
            EXPECT_EQ(terminal.exchange("say y\r"), std::string("say y\r\n[y]") + kPrompt) << "others run";
            state.app_open = false;
            EXPECT_EQ(terminal.exchange("unsafe x\r"), std::string("unsafe x\r\n[x]") + kPrompt);
            EXPECT_EQ(state.held, 1);
            // One hold and one release: the guard is given back by the time the prompt returns. A
            // missing release would leave it held after the command.
            EXPECT_EQ(state.released, 1);
        }
        cli_set_app_guard(nullptr);
        cli_registry_free(registry);
    });
}

} // namespace
