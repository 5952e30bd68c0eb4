/*
 * Checks the log from the caller's side by registering a handler that records each chunk it is
 * given, then comparing the chunks with the expected text. A formatted line arrives as header,
 * message and line end, while the raw output functions pass on bare text. The fixture initialises
 * the log and adds its handler before each test and removes it afterwards, because the handler
 * points into the fixture. The remaining tests cover level names, fatal misuse, and what happens
 * when a second thread or an interrupt logs while a line is being written.
 */
#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>

#include <FreeRTOS.h>
#include <sim_context.h>
#include <sim_cpu.h>
#include <task.h>

#include <gtest/gtest.h>
#include <sim_test.h>

#include <cstdio>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The crash report goes to the console on standard output; a death test reads standard error.
void console_to_stderr() {
    std::fflush(stdout);
    // This changes the descriptor for the whole process, so it is called only inside death test
    // statements, which run in a child.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Runs `body` on a firmware task with the scheduler running; returns once the body has finished.

// Every handler call as one chunk, in order.
struct Capture {
    // Recording handler. Chunk boundaries are kept because tests count handler calls; the optional
    // hook runs after the chunk is stored and still inside the handler call, which lets a test
    // block or raise an interrupt in the middle of a line.
    std::vector<std::string> chunks;
    std::function<void(const std::string&)> on_chunk;

    static void callback(const uint8_t* data, size_t size, void* context) {
        auto* capture = static_cast<Capture*>(context);
        // The text is copied with its size, so it needs no terminator and may outlive the caller's
        // buffer.
        capture->chunks.emplace_back(reinterpret_cast<const char*>(data), size);
        if(capture->on_chunk) capture->on_chunk(capture->chunks.back());
    }
    // A handler is identified by callback and context together, so calling this again gives a
    // value that removes the earlier registration.
    TekoLogHandler handler() { return {callback, this}; }
    std::string joined() const {
        std::string all;
        for(const auto& chunk : chunks) all += chunk;
        return all;
    }
};

class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        teko_log_init();
        ASSERT_TRUE(teko_log_add_handler(capture.handler()));
    }
    // The context is a member of the fixture; left registered, it would be used by later log calls
    // after the fixture is gone.
    void TearDown() override { teko_log_remove_handler(capture.handler()); }

    // The header with its tick replaced by "T", after checking the tick lies in [first, last].
    static std::string untick(const std::string& header, uint32_t first, uint32_t last) {
        size_t blank = header.find(' ');
        if(blank == std::string::npos) return header;
        unsigned long tick = std::stoul(header.substr(0, blank));
        EXPECT_GE(tick, first);
        EXPECT_LE(tick, last);
        return "T" + header.substr(blank);
    }

    Capture capture;
};

TEST_F(Log, LineIsHeaderMessageAndLineEndInThreeCalls) {
    sim_test::run([&] {
        // Moves the tick well away from zero, so a header with a constant or missing tick would
        // fail the range check.
        vTaskDelay(1234);
        uint32_t before = teko_get_tick();
        teko_log_print_format(TekoLogLevelWarn, "Storage", "free %d of %s", 12, "ext");
        uint32_t after = teko_get_tick();
        ASSERT_EQ(3u, capture.chunks.size());
        EXPECT_GE(before, 1234u);
        EXPECT_EQ("T \e[0;33m[W][Storage] \e[0m", untick(capture.chunks[0], before, after));
        EXPECT_EQ("free 12 of ext", capture.chunks[1]);
        EXPECT_EQ("\r\n", capture.chunks[2]);
    });
}

// A line is printed when its level is not above the global one: at Info, Warn passes and Debug
// doesn't. Lines of level None or Default carry a blank letter and no colour and pass even when
// the global level is None. The last row uses a value outside the named levels, which is dropped
// without a crash.
TEST_F(Log, LevelsFilterAndStyleTheLine) {
    struct Case {
        TekoLogLevel global;
        TekoLogLevel line;
        const char* header; // null: nothing printed
    };
    const Case cases[] = {
        {TekoLogLevelInfo, TekoLogLevelError, "T \e[0;31m[E][Tag] \e[0m"},
        {TekoLogLevelInfo, TekoLogLevelWarn, "T \e[0;33m[W][Tag] \e[0m"},
        {TekoLogLevelInfo, TekoLogLevelInfo, "T \e[0;32m[I][Tag] \e[0m"},
        {TekoLogLevelInfo, TekoLogLevelDebug, nullptr},
        {TekoLogLevelInfo, TekoLogLevelTrace, nullptr},
        {TekoLogLevelTrace, TekoLogLevelDebug, "T \e[0;34m[D][Tag] \e[0m"},
        {TekoLogLevelTrace, TekoLogLevelTrace, "T \e[0;35m[T][Tag] \e[0m"},
        {TekoLogLevelError, TekoLogLevelWarn, nullptr},
        {TekoLogLevelNone, TekoLogLevelError, nullptr},
        {TekoLogLevelNone, TekoLogLevelNone, "T \e[0m[ ][Tag] \e[0m"},
        {TekoLogLevelNone, TekoLogLevelDefault, "T \e[0m[ ][Tag] \e[0m"},
        {TekoLogLevelTrace, TekoLogLevelDefault, "T \e[0m[ ][Tag] \e[0m"},
        {TekoLogLevelInfo, TekoLogLevel(7), nullptr},
    };
    sim_test::run([&] {
        for(const auto& c : cases) {
            capture.chunks.clear();
            teko_log_set_level(c.global);
            teko_log_print_format(c.line, "Tag", "m");
            if(!c.header) {
                EXPECT_TRUE(capture.chunks.empty()) << "global " << c.global << " line " << c.line;
                continue;
            }
            ASSERT_EQ(3u, capture.chunks.size()) << "global " << c.global << " line " << c.line;
            // The full range accepts any tick, since only letter, colour and tag matter here.
            EXPECT_EQ(c.header, untick(capture.chunks[0], 0, UINT32_MAX))
                << "global " << c.global << " line " << c.line;
        }
    });
}

TEST_F(Log, HandlersAreKeptOnceEachInOrder) {
    Capture other;
    sim_test::run([&] {
        // The fixture has already added this pair; a second entry would make each line arrive
        // twice.
        EXPECT_FALSE(teko_log_add_handler(capture.handler())) << "same callback and context";
        TekoLogHandler same_callback_other_context = {Capture::callback, &other};
        EXPECT_TRUE(teko_log_add_handler(same_callback_other_context));
        std::vector<std::string> order;
        capture.on_chunk = [&](const std::string&) { order.push_back("first"); };
        other.on_chunk = [&](const std::string&) { order.push_back("second"); };
        teko_log_puts("x");
        EXPECT_EQ((std::vector<std::string>{"first", "second"}), order);

        teko_log_print_format(TekoLogLevelInfo, "Tag", "once");
        // One raw chunk from the call above plus three from the line.
        EXPECT_EQ(4u, capture.chunks.size()) << "each line reaches a handler once";
        EXPECT_EQ(4u, other.chunks.size());

        // Removal compares the context as well as the callback, so the fixture's own handler
        // stays. It also has to happen before the local capture goes out of scope.
        EXPECT_TRUE(teko_log_remove_handler(same_callback_other_context));
        EXPECT_FALSE(teko_log_remove_handler(same_callback_other_context));
        TekoLogHandler never_added = {Capture::callback, nullptr};
        EXPECT_FALSE(teko_log_remove_handler(never_added));
        teko_log_puts("y");
        EXPECT_EQ(4u, other.chunks.size());
        EXPECT_EQ("y", capture.chunks.back());
    });
}

TEST_F(Log, ANumberPrintsWithoutPrefixOrLeadingZeros) {
    const std::pair<uint32_t, const char*> hex[] = {
        {0, "0"}, {10, "a"}, {16, "10"}, {0xdeadbeef, "deadbeef"}, {0x0000f00d, "f00d"}, {UINT32_MAX, "ffffffff"}};
    const std::pair<uint32_t, const char*> decimal[] = {{0, "0"}, {7, "7"}, {1000, "1000"}, {UINT32_MAX, "4294967295"}};
    sim_test::run([&] {
        for(auto [value, text] : hex) {
            capture.chunks.clear();
            teko_log_puthex32(value);
            // Compares the joined text, so the number of handler calls used for one number is left
            // open.
            EXPECT_EQ(text, capture.joined());
        }
        for(auto [value, text] : decimal) {
            capture.chunks.clear();
            teko_log_putu32(value);
            EXPECT_EQ(text, capture.joined());
        }
    });
}

// Each name must survive the trip from level to text and back, and the level set must be the one
// read back, except for Default, which resolves to Info.
TEST(LogLevels, NamesAndSetting) {
    const std::pair<TekoLogLevel, const char*> names[] = {
        {TekoLogLevelDefault, "default"}, {TekoLogLevelNone, "none"}, {TekoLogLevelError, "error"},
        {TekoLogLevelWarn, "warn"},       {TekoLogLevelInfo, "info"}, {TekoLogLevelDebug, "debug"},
        {TekoLogLevelTrace, "trace"}};
    for(auto [level, name] : names) {
        const char* text = nullptr;
        EXPECT_TRUE(teko_log_level_to_string(level, &text));
        EXPECT_STREQ(name, text);
        // Starts from a value that is no level, so the comparison passes only if the parser really
        // wrote its result.
        TekoLogLevel parsed = TekoLogLevel(7);
        EXPECT_TRUE(teko_log_level_from_string(name, &parsed));
        EXPECT_EQ(level, parsed);
    }
    const char* text = nullptr;
    EXPECT_FALSE(teko_log_level_to_string(TekoLogLevel(7), &text));
    // Names must match exactly: case, trailing blanks and longer words all count as wrong.
    for(const char* wrong : {"Info", "INFO", "info ", "", "warning"}) {
        TekoLogLevel parsed = TekoLogLevelTrace;
        EXPECT_FALSE(teko_log_level_from_string(wrong, &parsed)) << wrong;
        EXPECT_EQ(TekoLogLevelTrace, parsed) << "untouched on failure";
    }

    teko_log_init();
    EXPECT_EQ(TekoLogLevelInfo, teko_log_get_level());
    teko_log_set_level(TekoLogLevelTrace);
    EXPECT_EQ(TekoLogLevelTrace, teko_log_get_level());
    teko_log_set_level(TekoLogLevelDefault);
    EXPECT_EQ(TekoLogLevelInfo, teko_log_get_level());
    teko_log_set_level(TekoLogLevelNone);
    // None is kept as it is and not replaced by the default as the line before would suggest.
    EXPECT_EQ(TekoLogLevelNone, teko_log_get_level());
}

TEST(LogDeathTest, MisuseIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    teko_log_init();
    // Setting an unknown level is fatal, although printing a line with one is just dropped. The
    // comma runs the redirect first, inside the child process.
    EXPECT_DEATH((console_to_stderr(), teko_log_set_level(TekoLogLevel(7))), "teko_check failed");
    EXPECT_DEATH((console_to_stderr(), teko_log_puts(nullptr)), "teko_check failed");
    EXPECT_DEATH((console_to_stderr(), teko_log_add_handler({nullptr, nullptr})), "teko_check failed");
}

TEST_F(Log, ALineIsNotInterleavedWithAnotherThreadsLine) {
    // The first line's handler blocks in the middle of the line; the second thread logs meanwhile.
    capture.on_chunk = [](const std::string& chunk) {
        if(chunk == "slow") vTaskDelay(5);
    };
    sim_test::run([&] {
        // The second thread gets its chance when the first one blocks in its handler; it must then
        // wait until the line end of the first line is out.
        sim_test::spawn("other", 15, [] { teko_log_print_format(TekoLogLevelInfo, "B", "fast"); });
        teko_log_print_format(TekoLogLevelInfo, "A", "slow");
        // Gives the second thread time to write its line before the body returns.
        vTaskDelay(20);
    });
    ASSERT_EQ(6u, capture.chunks.size());
    EXPECT_NE(std::string::npos, capture.chunks[0].find("[A]"));
    EXPECT_EQ("slow", capture.chunks[1]);
    EXPECT_EQ("\r\n", capture.chunks[2]);
    EXPECT_NE(std::string::npos, capture.chunks[3].find("[B]"));
    EXPECT_EQ("fast", capture.chunks[4]);
    EXPECT_EQ("\r\n", capture.chunks[5]);
}

constexpr uint32_t kTestIrq = 40;

// Tries both kinds of output from a routine: the formatted line is lost in either case, while the
// raw text depends on whether a thread holds the log.
void log_from_interrupt() {
    teko_log_print_format(TekoLogLevelError, "Isr", "line"); // lines never take the lock here: dropped
    teko_log_puts("raw");
}

TEST_F(Log, InterruptsWriteRawBytesOnlyWhileNoThreadHoldsTheLog) {
    // While a line is being written, the interrupt comes in the middle of it.
    capture.on_chunk = [](const std::string& chunk) {
        if(chunk == "held") {
            // The message is the second of three chunks, so the interrupt arrives with the header
            // out and the line end still to come.
            sim_test::raise_irq(kTestIrq);
        }
    };
    sim_test::run([&] {
        sim_test::set_irq(kTestIrq, log_from_interrupt, 6);
        teko_log_print_format(TekoLogLevelInfo, "A", "held");
        // A copy is kept because the list is cleared for the second half.
        std::vector<std::string> during(capture.chunks);
        EXPECT_EQ(3u, during.size()) << "nothing from the interrupt while the log was held";

        capture.chunks.clear();
        sim_test::raise_irq(kTestIrq);
        // With the log free, the raw text gets through, but the formatted line from the same
        // routine is still missing.
        EXPECT_EQ((std::vector<std::string>{"raw"}), capture.chunks);
        // The routine is registered with the simulation and would stay there for later tests.
        sim_test::clear_irq(kTestIrq);
    });
}

TEST_F(Log, BeforeTheSchedulerALinePrintsWithoutWaiting) {
    // The test body counts as a firmware task for as long as this object lives, but the scheduler
    // is never started here, so a line that waited for another thread would not come back.
    SimContextScope firmware_main(SimContextTask);
    teko_log_print_format(TekoLogLevelInfo, "Init", "early");
    ASSERT_EQ(3u, capture.chunks.size());
    EXPECT_EQ("early", capture.chunks[1]);
}

} // namespace
