// The control console's one parser and its word registry, as the three ways in (standard input, --script, the
// control socket) all use them.

#include "control.h"

#include "sim_cpu.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The words of each call, the word itself first, in the order the handlers ran. It is global
// because the handlers are plain functions that outlive a single case; the fixture empties it
// before each one.
std::vector<std::vector<std::string>> g_calls;

bool probe(const std::vector<std::string>& arguments, std::string& reply) {
    g_calls.push_back(arguments);
    reply = "probed";
    // The word counts as an element, so "probe one" (2) succeeds and "probe one two" (3) is
    // refused. The call is recorded and the reply set in both cases, which lets a test tell a
    // handler's refusal from a line that never reached it.
    return arguments.size() < 3;
}

// A word that runs on the board, as an event of its clock.
bool on_board(const std::vector<std::string>&, std::string& reply) {
    reply = "taken";
    return true;
}

// A wait of MS simulated milliseconds, as a script runs it.
bool start_hold(const std::vector<std::string>& arguments, std::string& reply, void (*done)(void*), void* context) {
    if(arguments.size() != 2) {
        reply = "hold MS";
        return false;
    }
    g_calls.push_back(arguments);
    // Returning true only says that the wait has begun. It is over when the simulated clock
    // reaches the scheduled time and calls done with its context: "hold 3" ends 3000000 ns from
    // now. A refused wait schedules nothing.
    sim_event_schedule_at(sim_clock_now_ns() + std::stoull(arguments[1]) * 1000000u, done, context);
    return true;
}

// Initialising a constant at namespace level registers the words before main() runs, once per
// process, so each case finds them in place.
const bool g_registered = [] {
    sim_host::control_register({"probe", "[A]", "records what it was given", true, probe});
    sim_host::control_register({"hold", "MS", "waits", true, probe});
    // The same name has two entries: an ordinary handler above and this one, which a script uses
    // so that the lines behind it are held back until done is called.
    sim_host::control_register_wait({"hold", start_hold});
    sim_host::control_register({"board", "", "runs on the board", false, on_board});
    return true;
}();

// One row of the parser table. The text gives times in milliseconds and at_ns expects nanoseconds,
// so "@250" becomes 250000000. For rows with valid false the remaining fields are not compared.
struct ParseCase {
    const char* name;
    const char* text;
    bool valid;
    bool timed;
    uint64_t at_ns;
    std::vector<std::string> words;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes, so it must stay in the namespace of ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ControlParse, ReadsTheLineAsWritten) {
    const ParseCase& c = GetParam();
    sim_host::ControlLine line;
    std::string error;
    ASSERT_EQ(sim_host::control_parse(c.text, line, error), c.valid) << error;
    if(!c.valid) {
        EXPECT_FALSE(error.empty());
        return;
    }
    // The flag is checked apart from the time because at_ns is 0 for a line without a time and
    // would be 0 for "@0" as well.
    EXPECT_EQ(line.timed, c.timed);
    EXPECT_EQ(line.at_ns, c.at_ns);
    EXPECT_EQ(line.words, c.words);
}

// The time limit comes from 64-bit nanoseconds, whose maximum is 18446744073709551615.
// 18446744073709 ms is 18446744073709000000 ns and fits; one millisecond more does not. FarBeyond
// is too large for 64 bits even as milliseconds, so it must fail before the multiplication. The
// row names become part of the test names and therefore have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlParse,
    testing::Values(ParseCase{"Word", "crash Init", true, false, 0, {"crash", "Init"}},
                    ParseCase{"BlanksAndTabs", " \tcrash   Init\t\r", true, false, 0, {"crash", "Init"}},
                    ParseCase{"Timed", "@250 hang StorageSrv", true, true, 250000000, {"hang", "StorageSrv"}},
                    ParseCase{
                        "LargestTime", "@18446744073709 power-cut", true, true, 18446744073709000000u, {"power-cut"}},
                    ParseCase{"AnArgumentMayStartWithAt", "power-cut @500", true, false, 0, {"power-cut", "@500"}},
                    ParseCase{"Comment", "  # a note", true, false, 0, {}},
                    ParseCase{"CommentAfterWords", "tasks # which", true, false, 0, {"tasks"}},
                    ParseCase{"Blank", "", true, false, 0, {}},
                    ParseCase{"QuotedTextIsOneWord",
                              "@3000 expect-log \"Startup complete\" 500",
                              true,
                              true,
                              3000000000u,
                              {"expect-log", "Startup complete", "500"}},
                    ParseCase{"HashInQuotes", "wait-log \"a # b\" # note", true, false, 0, {"wait-log", "a # b"}},
                    ParseCase{"EmptyQuotes", "probe \"\"", true, false, 0, {"probe", ""}},
                    ParseCase{"QuotedAtIsNoTime", "\"@5\" probe", true, false, 0, {"@5", "probe"}},
                    ParseCase{"UnclosedQuote", "wait-log \"Startup", false, false, 0, {}},
                    ParseCase{"TimeWithoutWord", "@100", false, false, 0, {}},
                    ParseCase{"TimeNotANumber", "@1x crash Init", false, false, 0, {}},
                    ParseCase{"BareAt", "@ crash Init", false, false, 0, {}},
                    ParseCase{"NanosecondsDoNotFit", "@18446744073710 power-cut", false, false, 0, {}},
                    ParseCase{"FarBeyond", "@99999999999999999999999 power-cut", false, false, 0, {}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

class Control : public testing::Test {
  protected:
    void SetUp() override { g_calls.clear(); }
    // In a folder of the case's own: cases run in parallel processes.
    std::string write_script(const std::string& text) {
        const std::string path = folder_.path() + "/script.txt";
        std::ofstream(path) << text;
        return path;
    }
    sim_test::TempFolder folder_{"control_script"};
};

TEST_F(Control, ALineRunsItsWordWithItsArgumentsAndTheReplyComesBack) {
    std::string reply;
    EXPECT_TRUE(sim_host::control_execute("probe one", reply));
    EXPECT_EQ(reply, "probed");
    EXPECT_FALSE(sim_host::control_execute("probe one two", reply)); // the word's own refusal
    EXPECT_TRUE(sim_host::control_execute("# nothing", reply));
    // The reply still held "probed" from the call before, so a line with nothing to run must clear
    // it.
    EXPECT_EQ(reply, "");
    // The refused call is listed as well, since the handler ran and said no itself.
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"probe", "one"}, {"probe", "one", "two"}}));

    EXPECT_FALSE(sim_host::control_execute("prob one", reply));
    EXPECT_EQ(reply, "unknown word \"prob\" (help lists the words)");
    EXPECT_FALSE(sim_host::control_execute("@x probe", reply));
    // Still two: neither an unknown word nor a line that does not parse reaches a handler.
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Control, HelpListsEveryWordWithItsArguments) {
    std::string reply;
    ASSERT_TRUE(sim_host::control_execute("help", reply));
    EXPECT_NE(reply.find("  help "), std::string::npos) << reply;
    EXPECT_NE(reply.find("  probe [A]  records what it was given"), std::string::npos) << reply;
}

TEST_F(Control, AScriptRunsItsLinesAtTheirTimes) {
    std::string error;
    // A line without a time runs with the one before it.
    ASSERT_TRUE(
        sim_host::control_load_script(write_script("probe a\n\n@0 probe b\n@5 probe c\nprobe d\n@9 probe e\n"), error))
        << error;
    sim_host::control_start_script();
    // Lines due at time 0 run inside the start call, before the clock has moved at all.
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"probe", "a"}, {"probe", "b"}}));
    // One nanosecond short of 5 ms. The next one releases "probe c" and, with it, "probe d", which
    // has no time of its own.
    sim_clock_advance_ns(4999999);
    EXPECT_EQ(g_calls.size(), 2u);
    sim_clock_advance_ns(1);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[3], (std::vector<std::string>{"probe", "d"}));
    // 5 ms have passed, so 4 ms more reach the line at 9 ms.
    sim_clock_advance_ns(4000000);
    EXPECT_EQ(g_calls.size(), 5u);
}

// A wait holds the lines after it until it is over; a line with a later time of its own still waits for that time.
TEST_F(Control, AScriptsWaitHoldsTheLinesAfterIt) {
    std::string error;
    ASSERT_TRUE(sim_host::control_load_script(write_script("hold 3\nprobe a\n@2 probe b\n@10 probe c\n"), error))
        << error;
    sim_host::control_start_script();
    sim_clock_advance_ns(2999999);
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"hold", "3"}}));
    sim_clock_advance_ns(1);
    // The wait ends at 3 ms. The time of "probe b", 2 ms, has passed by then, so it runs at once
    // behind "probe a" and not before it.
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"hold", "3"}, {"probe", "a"}, {"probe", "b"}}));
    // 3 ms plus 7 ms reach the 10 ms of "probe c", the fourth call.
    sim_clock_advance_ns(7000000);
    EXPECT_EQ(g_calls.size(), 4u);
}

TEST_F(Control, AScriptWithAnErrorIsRefusedWithItsFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"probe\nprobe x\nbogus\n", ":3: unknown word \"bogus\""},
        {"@100 probe\n@18446744073710 probe\n", ":2: the time @18446744073710 is too far"},
        {"@12ms probe\n", ":1: a time is @ and a number of milliseconds"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::string path = write_script(c.text);
        EXPECT_FALSE(sim_host::control_load_script(path, error));
        // rfind() with position 0 can match only at the very start, so this checks the beginning
        // and lets the message go on, as the one for an unknown word does with its hint.
        EXPECT_EQ(error.rfind(path + c.message, 0), 0u) << error;
    }
    std::string error;
    EXPECT_FALSE(sim_host::control_load_script("/nonexistent/script", error));
    EXPECT_EQ(error, "--script: cannot read /nonexistent/script: No such file or directory");
}

TEST_F(Control, ALineWaitsForARunningBoardHoweverLongItIsKeptFromTakingIt) {
    // From here on a word registered for the board has to wait for the simulated clock, which
    // moves only when this thread advances it.
    sim_host::control_board_started();
    std::atomic<bool> done{false};
    bool ok = false;
    std::string reply;
    std::thread reader([&] {
        // ok and reply are plain variables: the reader writes them, and the test looks at them
        // only after join(), so they need no lock. The loop below polls nothing but the atomic
        // flag.
        ok = sim_host::control_execute("board", reply);
        done = true;
    });
    // Longer than the console once gave a board that a loaded machine kept from running.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Each small step gives the clock a chance to run the waiting word; the loop ends once the
    // reader has its answer.
    while(!done) {
        sim_clock_advance_ns(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_TRUE(ok) << reply;
    EXPECT_EQ(reply, "taken");
}

int connect_to(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero. The whole path has to fit in sun_path, which
    // holds 108 bytes on Linux.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything until the console closes the connection.
std::string ask(int fd, const std::string& line) {
    // A failed connect hands in -1; the write then fails and the empty answer counts as no reply.
    if(write(fd, line.data(), line.size()) != ssize_t(line.size())) return "";
    std::string got;
    char chunk[256];
    // Reads until end of file, so it relies on the console closing the connection after its
    // answer.
    for(ssize_t n; (n = read(fd, chunk, sizeof(chunk))) > 0;) got.append(chunk, size_t(n));
    close(fd);
    return got;
}

// The socket serves its clients side by side: clients that say nothing (each may take its 10 s for a first line)
// keep no one else waiting, and 200 clients at once are all answered.
TEST_F(Control, TheSocketServesItsClientsSideBySide) {
    std::string error;
    ASSERT_TRUE(sim_host::control_start_console(folder_.path(), error)) << error;
    const std::string path = folder_.path() + "/control";
    std::vector<int> silent;
    // These connections stay open and send nothing until the end of the case, so they are there
    // while all the others are served.
    for(int i = 0; i < 3; i++) silent.push_back(connect_to(path));
    const auto begin = std::chrono::steady_clock::now();
    const std::string reply = ask(connect_to(path), "help\n");
    EXPECT_NE(reply.find("records what it was given"), std::string::npos) << reply;
    // The limit lies below the 10 s a single silent client may take, so a console that served its
    // clients one after the other would miss it.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << "not behind the silent ones";

    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for(int i = 0; i < 200; i++) {
        // The threads borrow path and answered by reference, so all are joined before either goes
        // out of scope. The counter is atomic because the threads raise it at the same time.
        clients.emplace_back([&] {
            if(ask(connect_to(path), "help\n").find("records what it was given") != std::string::npos) answered++;
        });
    }
    for(std::thread& client : clients) client.join();
    EXPECT_EQ(answered.load(), 200);
    for(int fd : silent) close(fd);
}

} // namespace
