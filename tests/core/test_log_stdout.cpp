// The C library's output and input functions as firmware threads see them: routed to the thread's own stdout
// and stdin; everywhere else they stay the C library's.
#include <core/log.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <core_test.h>
#include <sim_test.h>

#include <gtest/gtest.h>

#include <assert.h>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

// glibc declares it only when assertions are on; the firmware wraps it either way.
extern "C" void __assert_fail(const char* expression, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((noreturn));

namespace {

// Every handler call as one chunk, in order.
struct Chunks {
    // Collects output from either route. Two callbacks are needed because the log passes bytes and
    // a thread's stdout passes characters; the context is the collector in both.
    std::vector<std::string> list;
    static void log_handler(const uint8_t* data, size_t size, void* context) {
        static_cast<Chunks*>(context)->list.emplace_back(reinterpret_cast<const char*>(data), size);
    }
    static void stdout_callback(const char* data, size_t size, void* context) {
        static_cast<Chunks*>(context)->list.emplace_back(data, size);
    }
};

// Runs `body` on a TekoThread and waits for its end.
void on_thread(const std::function<void()>& body) {
    sim_test::run_on_thread(body, "Printer", 4096);
}

class Stdout : public ::testing::Test {
  protected:
    // Done once for the suite, before the first test starts a thread.
    static void SetUpTestSuite() { teko_thread_init(); }
    void SetUp() override {
        teko_log_init();
        teko_log_add_handler({Chunks::log_handler, &log});
    }
    // Removes the pair added in SetUp; its context is a fixture member that ends with the test.
    void TearDown() override { teko_log_remove_handler({Chunks::log_handler, &log}); }
    Chunks log;
};

std::string joined(const std::vector<std::string>& chunks) {
    std::string all;
    for(const auto& chunk : chunks) all += chunk;
    return all;
}

TEST_F(Stdout, WithoutCallbackLinesReachTheLogAsTheyEnd) {
    std::string before_flush;
    on_thread([&] {
        printf("a\nb");
        // Taken before the flush, to show that the newline alone sent the first line out while "b"
        // was still waiting.
        before_flush = joined(log.list);
        fflush(stdout);
    });
    EXPECT_EQ("a\n", before_flush) << "the unfinished line stays buffered";
    EXPECT_EQ("a\nb", joined(log.list));
}

TEST_F(Stdout, PrintfFamilyGoesToTheThreadsCallback) {
    Chunks out;
    int results[4] = {};
    on_thread([&] {
        teko_thread_set_stdout_callback(Chunks::stdout_callback, &out);
        results[0] = printf("%d-%s\n", 7, "x");
        results[1] = puts("hi");
        results[2] = putchar('z');
        results[3] = putc('q', stderr); // the stream is not looked at
        fflush(stdout);
    });
    // The return values follow the C rules: printf counts the 4 characters of "7-x" and its
    // newline, and puts here counts its added newline, giving 3 for "hi".
    EXPECT_EQ(4, results[0]);
    EXPECT_EQ(3, results[1]);
    EXPECT_EQ('z', results[2]);
    EXPECT_EQ('q', results[3]);
    // The character written to stderr lands in the same output, in order.
    EXPECT_EQ("7-x\nhi\nzq", joined(out.list));
    EXPECT_TRUE(log.list.empty()) << "nothing went to the log";
}

TEST_F(Stdout, FormattingOnAThreadUsesTheSystemFormatter) {
    char small[6];
    char wide[32];
    int truncated = 0;
    on_thread([&] {
        // The volatile pointer keeps the compiler from working out the result itself, so the call
        // really reaches the formatter.
        const char* volatile text = "truncated";
        truncated = snprintf(small, sizeof(small), "%s", text);
        // Where the C library drops the kept zeros, the system formatter keeps them.
        sprintf(wide, "%#g", 999999.5);
    });
    // The result is the full length of the text, 9, although the 6-byte buffer keeps only 5
    // characters and the terminator.
    EXPECT_EQ(9, truncated);
    EXPECT_STREQ("trunc", small);
    EXPECT_STREQ("1.00000e+06", wide);
}

struct Input {
    std::string bytes;
    size_t at = 0;
    int calls = 0;
    // Hands out at most the requested number of bytes and returns 0 once the text is used up,
    // which the reader sees as end of input. Calls are counted even when they deliver nothing.
    static size_t read(char* buffer, size_t size, uint32_t, void* context) {
        auto* input = static_cast<Input*>(context);
        input->calls++;
        size_t n = 0;
        while(n < size && input->at < input->bytes.size()) buffer[n++] = input->bytes[input->at++];
        return n;
    }
};

TEST_F(Stdout, InputComesFromTheThreadsStdin) {
    Input input{"ok"};
    int got[4] = {};
    int other_stream = 0;
    int calls_before_other = 0;
    on_thread([&] {
        teko_thread_set_stdin_callback(Input::read, &input);
        got[0] = getchar();
        got[1] = fgetc(stdin);
        calls_before_other = input.calls;
        // A new temporary file is empty, so reading it must give -1; an "o" or "k" would mean that
        // the thread's stdin was used.
        FILE* file = tmpfile();
        other_stream = fgetc(file);
        fclose(file);
        got[2] = getc(stdin); // nothing left
    });
    EXPECT_EQ('o', got[0]);
    EXPECT_EQ('k', got[1]);
    EXPECT_EQ(-1, other_stream);
    // Just one call was added after the count was taken, and the final getc accounts for it.
    EXPECT_EQ(calls_before_other, input.calls - 1) << "another stream never reads the thread's stdin";
    EXPECT_EQ(-1, got[2]);
}

TEST(StdoutDeathTest, FailedAssertCrashesWithTheExpression) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            __assert_fail("count > 0", __FILE__, __LINE__, __func__);
        },
        "\\[CRASH\\].*count > 0");
}

} // namespace
