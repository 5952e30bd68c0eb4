// The crash report and the reboot-or-halt policy, observed from a child process as the console shows them.

#include <core/check.h>
#include <core/kernel.h>

#include "sim_cpu.h"
#include "sim_test.h"

#include <crash_handler.h>
#include <teko_hal_flash.h>
#include <teko_hal_nvm.h>

#include <FreeRTOS.h>
#include <task.h>

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the parent learns about a finished child. The exit code stays -1 until the child has been
// waited for, and console holds stdout and stderr in the order they were written to the pipe.
struct Outcome {
    int exit_code = -1;
    std::string console;
};

// Runs `crash` in a forked child with the console on a pipe. The parent holds no other threads here (every
// scheduler has been torn down), so forking is safe.
Outcome run_child(const std::function<void()>& crash) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    // Anything still buffered in stdout would be copied by the fork and flushed again by the
    // child, so it would turn up in the captured console.
    std::fflush(stdout);
    pid_t pid = fork();
    if(pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        // A crash is expected to end the process inside this call. A body that returns reaches the
        // _exit(0) below, which the exit code checks of the callers then reject. _exit also keeps
        // the child from running the exit handlers inherited from the test program.
        crash();
        std::fflush(stdout);
        _exit(0);
    }
    // The parent has to drop its copy of the write end before reading, otherwise read would never
    // report the end of the stream and the loop below would hang.
    close(pipe_fds[1]);
    Outcome outcome;
    char buffer[4096];
    ssize_t n;
    while((n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) outcome.console.append(buffer, size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    // The wait comes after the pipe has been drained. With the order reversed, a child that writes
    // more than the pipe can hold would block while the parent waits for it.
    waitpid(pid, &status, 0);
    // A death by signal is mapped the way shells do it, so it cannot pass for a regular small exit
    // code: signal 11 becomes 139.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// The two possible endings of a report. They include the colour reset, which closes the red that
// the head of the report switches on.
const char* const kReboot = "\r\nRebooting system.\r\n\033[0m\r\n";
const char* const kHalt = "\r\nSystem halted. Connect debugger for more info\r\n\033[0m\r\n";

// The variable parts of a report. The registers are not listed, because their values differ from
// run to run and mismatch checks their form alone.
struct Expected {
    std::string head; // context and message after "[CRASH]"
    bool watermark;
    std::string heap; // the heap lines, when expected
    std::string ending;
};

// Advances the cursor past piece if the text continues with it, and otherwise leaves the cursor
// where it was. The cursor moves over matched text alone, so it stays within the string, as
// compare requires. An empty piece matches everywhere.
bool take(const std::string& text, size_t& at, const std::string& piece) {
    if(text.compare(at, piece.size(), piece) != 0) return false;
    at += piece.size();
    return true;
}

// Lowercase hexadecimal without leading zeros, at most 8 digits.
bool take_hex(const std::string& text, size_t& at) {
    // The scan also tests for a zero byte, because strchr finds the terminator of its own search
    // string and would count a zero byte as a digit.
    size_t start = at;
    while(at < text.size() && std::strchr("0123456789abcdef", text[at]) && text[at] != 0) at++;
    size_t length = at - start;
    // A single 0 is accepted, while 01f fails on its leading zero and a run of nine digits fails
    // on its length.
    return length >= 1 && length <= 8 && (length == 1 || text[start] != '0');
}

bool take_decimal(const std::string& text, size_t& at) {
    size_t start = at;
    while(at < text.size() && text[at] >= '0' && text[at] <= '9') at++;
    return at > start;
}

// The whole console output must be exactly one report of this shape.
std::string mismatch(const std::string& console, const Expected& expected) {
    // Walks the console text with one cursor, part by part, and returns the name of the first part
    // that does not fit. An empty string means that the whole text matched.
    size_t at = 0;
    if(!take(console, at, "\r\n\033[0;31m[CRASH]" + expected.head)) return "head";
    for(int i = 0; i < 12; i++) {
        if(!take(console, at, "\r\n\tr" + std::to_string(i) + " : ") || !take_hex(console, at)) {
            return "register r" + std::to_string(i);
        }
    }
    if(!take(console, at, "\r\n\tlr : ") || !take_hex(console, at)) return "link register";
    if(expected.watermark && (!take(console, at, "\r\n\tstack watermark: ") || !take_decimal(console, at))) {
        return "stack watermark";
    }
    // Without expected heap figures this piece is empty and matches at once. Heap lines that do
    // appear then fail at the ending, since the cursor still stands before them.
    if(!take(console, at, expected.heap)) return "heap figures";
    if(!take(console, at, "\r\n\n" + expected.ending)) return "ending";
    // Catches output after the report, such as a second crash raised while the first was being
    // printed.
    if(at != console.size()) return "trailing output";
    return "";
}

void expect_report(const Outcome& outcome, const Expected& expected) {
    // Comparing with an empty string makes a failure print the name of the offending part,
    // followed by the full console.
    EXPECT_EQ(mismatch(outcome.console, expected), "") << outcome.console;
}

struct ReportCase {
    const char* name;
    std::function<void()> crash;
    Expected expected;
};

// GoogleTest picks up this overload to print a parameter. Without it a failure would show the raw
// bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreCrashReport : public testing::TestWithParam<ReportCase> {};

TEST_P(CoreCrashReport, NamesTheContextAndTheMessage) {
    const ReportCase& c = GetParam();
    Outcome outcome = run_child(c.crash);
    EXPECT_EQ(outcome.exit_code, SIM_EXIT_CODE_RESET);
    expect_report(outcome, c.expected);
}

// Builds the common expectation: no heap figures, and a reboot at the end.
Expected report(const std::string& head, bool watermark) {
    return Expected{head, watermark, "", kReboot};
}

// The message is an integer because the crash entry takes either the address of a text or one of
// the TEKO_CRASH_CODE values through the same argument.
void crash_in_task(uintptr_t message) {
    sim_test::run([message] { sim_test::spawn("Worker", 20, [message] { __teko_crash_implementation(message); }); });
}

// The second argument of report says whether a stack watermark is expected. It is true for crashes
// on a task or in main and false for those in an interrupt or fault context, whose head starts
// with ISR.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreCrashReport,
    testing::Values(
        ReportCase{"TaskWithMessage", [] { crash_in_task(reinterpret_cast<uintptr_t>("disk on fire")); },
                   report("[Worker] disk on fire", true)},
        ReportCase{"FailedCheck", [] { sim_test::run([] { teko_check(teko_get_tick() == 12345); }); },
                   report("[Test] teko_check failed", true)},
        ReportCase{"FailedAssert", [] { crash_in_task(TEKO_CRASH_CODE_ASSERT); },
                   report("[Worker] teko_assert failed", true)},
        ReportCase{"PlainCrash", [] { crash_in_task(TEKO_CRASH_CODE_FATAL); }, report("[Worker] Fatal Error", true)},
        ReportCase{"MainBeforeTheScheduler", [] { teko_crash("Kernel is Dead"); },
                   report("[main] Kernel is Dead", true)},
        ReportCase{"InterruptByName",
                   [] {
                       sim_test::run([] {
                           sim_test::set_irq(61, [] { teko_crash("bad frame"); });
                           sim_test::raise_irq(61);
                       });
                   },
                   report("[ISR USART1] bad frame", false)},
        ReportCase{"InterruptWithoutAName",
                   [] {
                       sim_test::run([] {
                           sim_test::set_irq(28, [] { teko_crash("odd"); }); // exception 44 has no vector
                           sim_test::raise_irq(28);
                       });
                   },
                   report("[ISR 44] odd", false)},
        ReportCase{"DelayInAnInterrupt",
                   [] {
                       sim_test::run([] {
                           sim_test::set_irq(61, [] { teko_delay_tick(1); });
                           sim_test::raise_irq(61);
                       });
                   },
                   report("[ISR USART1] teko_check failed", false)},
        ReportCase{"DelayWithInterruptsMasked",
                   [] {
                       // Masked interrupts make the delay fail its check, but the code still runs
                       // on the task, so the head names Test and the watermark is present.
                       sim_test::run([] {
                           sim_cpu_disable_irq();
                           teko_delay_tick(1);
                       });
                   },
                   report("[Test] teko_check failed", true)},
        ReportCase{"MicrosecondDelayBeyondTheCycleCounter", [] { teko_delay_us(0xFFFFFFFFu / 4u); },
                   report("[main] teko_check failed", true)},
        ReportCase{"Abort", [] { sim_test::run([] { abort(); }); }, report("[Test] AbortHandler", true)},
        ReportCase{"KernelAssertion",
                   [] {
                       sim_test::run([] {
                           taskENTER_CRITICAL();
                           vTaskDelay(5);
                       });
                   },
                   report("[Test] Kernel: blocking call in a critical section", true)},
        ReportCase{"HostFaultOnATask",
                   [] { sim_test::run([] { sim_test::spawn("Faulty", 20, [] { raise(SIGSEGV); }); }); },
                   // Before the late set-up enables the separate fault handlers, a fault escalates to the hard fault.
                   report("[ISR MemMgmt] HardFault", false)}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(CoreCrash, HeapFiguresJoinTheReportOnceTheHeapProvidesThem) {
    Outcome outcome = run_child([] {
        // The figures reach the report through a registered function. The three values differ, so
        // a swapped pair would show up in the comparison.
        teko_crash_set_heap_figures([](size_t* total, size_t* free_bytes, size_t* minimum) {
            *total = 2251264;
            *free_bytes = 1000000;
            *minimum = 999;
        });
        teko_crash("low");
    });
    expect_report(outcome,
                  Expected{"[main] low", true,
                           "\r\n\t     heap total: 2251264\r\n\t      heap free: 1000000\r\n\t heap watermark: 999",
                           kReboot});
}

// The crash is a plain function pointer, which is enough because the lambdas in the table capture
// nothing.
struct RecordCase {
    const char* name;
    void (*crash)();
    const char* record; // the text the record designates after the reset
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

// Global so that a lambda without captures can reach it. Its characters are copied at run time, so
// c_str() does not point at the literal.
std::string g_on_heap;

class CoreCrashRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(CoreCrashRecord, RebootKeepsAFlashMessageInTheRecordAndOtherwiseTheHint) {
    const RecordCase& c = GetParam();
    Outcome outcome = run_child([&c] {
        // The handler has to be installed before the crash. It runs in the child at the moment of
        // the reset and prints what the next boot would find in the record.
        sim_cpu_set_reset_handler([] {
            uint32_t word = teko_hal_nvm_get_fault_data();
            // The record holds 32 bits, while a host pointer may have 64, so the upper half is
            // taken from the flash base. With a base of 0x555500010000 and a word of 0x00012340
            // the text is at 0x555500012340.
            uintptr_t high = teko_hal_flash_get_base() & ~uintptr_t(0xFFFFFFFFu);
            std::printf("\nfault data: %s\n", reinterpret_cast<const char*>(high | word));
            std::fflush(stdout);
            // Leaves with the code of a normal reset, so the exit code check in the parent still
            // holds although the handler has been replaced.
            _exit(SIM_EXIT_CODE_RESET);
        });
        c.crash();
    });
    EXPECT_EQ(outcome.exit_code, SIM_EXIT_CODE_RESET);
    // The newline after the record makes the match cover the end of the text, so a longer message
    // with the same beginning would not pass.
    EXPECT_NE(outcome.console.find(std::string("fault data: ") + c.record + "\n"), std::string::npos)
        << outcome.console;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreCrashRecord,
    testing::Values(RecordCase{"LiteralMessage", [] { teko_crash("message in flash"); }, "message in flash"},
                    RecordCase{"MessageOnTheHeap",
                               [] {
                                   g_on_heap = "message on the heap";
                                   teko_crash(g_on_heap.c_str());
                               },
                               "Check serial logs"},
                    RecordCase{"FailedCheck", [] { teko_check(teko_get_tick() == 12345); }, "teko_check failed"},
                    RecordCase{"FailedAssert", [] { teko_assert(teko_get_tick() == 12345); }, "teko_assert failed"},
                    RecordCase{"PlainCrash", [] { teko_crash(); }, "Fatal Error"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

TEST(CoreCrash, TheDebugFlagOrADebuggerHaltsInsteadOfRebooting) {
    // True stands for reboot and false for halt. Either the argument or the stored flag is enough
    // for a halt.
    EXPECT_TRUE(teko_crash_handler(false));
    EXPECT_FALSE(teko_crash_handler(true));
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    EXPECT_FALSE(teko_crash_handler(false));
    teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);

    Outcome outcome = run_child([] {
        // The flag is set again in the child, because the parent has just cleared it to leave the
        // later tests with the reboot policy.
        teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        sim_test::run([] { teko_crash("stop here"); });
    });
    EXPECT_EQ(outcome.exit_code, SIM_EXIT_CODE_HALT);
    expect_report(outcome, Expected{"[Test] stop here", true, "", kHalt});
}

} // namespace
