/*
 * Decides whether a scripted run passes, from the device's console text and its display pictures.
 * Console bytes arrive through checks_console_text, which strips them and appends them to g_log;
 * log waits search that text from a shared cursor, so a match uses up everything before its end. A
 * wait from a script polls as a board event and then continues the script, while one typed at the
 * console or sent over the socket blocks its own thread. Screen checks compare a whole picture at
 * once. A failed expectation prints one line and ends the process through checks_end_run.
 */
#include "checks.h"

#include "control.h"
#include "display_views.h"

#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_usart.h"

#include <sim_png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace sim_host {

namespace {

constexpr uint64_t kMs = 1'000'000;
// How often a wait on the board looks at the console (simulated time).
constexpr uint64_t kPollNs = 10 * kMs;
constexpr uint64_t kExpectDefaultMs = 10000;
// The console text kept for the expectations: what came after the last match, up to this much.
constexpr size_t kLogKept = 4u << 20;

struct Log {
    std::mutex mutex;
    std::string text; // the console without escape sequences
    size_t cursor = 0; // the next expectation looks from here
    int escape = 0; // 0 text, 1 after ESC, 2 in a CSI sequence
    bool pending = false; // an expect-log is waiting
    std::string pending_text;
};

// The mutex guards every field, since the board's events and the console threads both reach this
// one log.
Log g_log;

// Finds `text` after the last match and moves past it.
bool take(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_log.mutex);
    const size_t at = g_log.text.find(text, g_log.cursor);
    if(at == std::string::npos) return false;
    // With "boot ok ok" and the cursor at 0, a first "ok" is found at 5 and moves the cursor to 7,
    // a second is found at 8 and moves it to 10, and a third has to wait for new text. A miss
    // leaves the cursor alone.
    g_log.cursor = at + text.size();
    return true;
}

[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "velmora-sim: check failed at @%llu: %s\n", (unsigned long long)(sim_clock_now_ns() / kMs),
                 line.c_str());
    checks_end_run(kCheckFailedExitCode);
}

bool parse_ms(const std::string& text, uint64_t& ms) {
    // Twelve digits at most keep the later ms * kMs within 64 bits: 999999999999 ms is just under
    // 10^18 ns. Signs and blanks are refused too.
    if(text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    ms = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

struct LogWait {
    std::string text;
    bool expect = false; // fails the run at the deadline; a wait-log goes on
    bool forever = false;
    uint64_t deadline_ns = 0;
};

// "WORD TEXT [MS]"; false with `reply` set on a bad line.
bool parse_log_wait(const std::vector<std::string>& arguments, LogWait& wait, std::string& reply) {
    wait.expect = arguments[0] == "expect-log";
    uint64_t ms = kExpectDefaultMs;
    if(arguments.size() < 2 || arguments.size() > 3 || arguments[1].empty() ||
       (arguments.size() == 3 && !parse_ms(arguments[2], ms))) {
        reply = arguments[0] + " TEXT [MS] (quote a text with blanks)";
        return false;
    }
    wait.text = arguments[1];
    // A wait-log without MS has no limit, so the deadline set below from the default goes unused
    // for it.
    wait.forever = !wait.expect && arguments.size() == 2;
    wait.deadline_ns = sim_clock_now_ns() + ms * kMs;
    return true;
}

std::string missing(const LogWait& wait) {
    return "\"" + wait.text + "\" did not appear on the console";
}

// Returns true once the wait is over (seen, or a wait-log's time is up); fails the run for an expect-log.
bool log_wait_over(const LogWait& wait, std::string& reply) {
    // The text is looked for before the clock, so one that is already there counts even when the
    // deadline has just passed.
    if(take(wait.text)) {
        reply = "seen \"" + wait.text + "\"";
        return true;
    }
    if(wait.forever || sim_clock_now_ns() < wait.deadline_ns) return false;
    // fail() does not return, so the lines below are reached by a wait-log only.
    if(wait.expect) fail(missing(wait));
    reply = "gave up waiting for \"" + wait.text + "\"";
    return true;
}

// A script's wait, kept on the heap between polls. start_log_wait creates it, the scheduled event
// carries the bare pointer, and poll_board deletes it when the wait is over.
struct BoardWait {
    LogWait wait;
    void (*done)(void*);
    void* context;
};

void poll_board(void* context) {
    auto* board = static_cast<BoardWait*>(context);
    std::string reply;
    if(!log_wait_over(board->wait, reply)) {
        sim_event_schedule_at(sim_clock_now_ns() + kPollNs, poll_board, board);
        return;
    }
    {
        // The lock must be released before done() runs: that continues the script, whose next line
        // may be another wait that locks the same mutex.
        std::lock_guard<std::mutex> lock(g_log.mutex);
        g_log.pending = false;
    }
    if(reply.rfind("gave up", 0) == 0) std::fprintf(stderr, "velmora-sim: %s\n", reply.c_str());
    // Copied out because the record is deleted before the call.
    void (*done)(void*) = board->done;
    void* done_context = board->context;
    delete board;
    done(done_context);
}

bool start_log_wait(const std::vector<std::string>& arguments, std::string& reply, void (*done)(void*), void* context) {
    auto* board = new BoardWait{{}, done, context};
    if(!parse_log_wait(arguments, board->wait, reply)) {
        delete board;
        return false;
    }
    // Set before the first poll, which may find the text at once and clear the flag again. Set
    // afterwards, it would stay on and report a met expectation as failed.
    if(board->wait.expect) {
        std::lock_guard<std::mutex> lock(g_log.mutex);
        g_log.pending = true;
        g_log.pending_text = board->wait.text;
    }
    // May call done() before it returns. The result is still true, which tells the script that
    // done() carries on with the next lines; after false, done() is never called.
    poll_board(board);
    return true;
}

// From the console or the socket: the reading thread waits while the board runs.
bool log_wait_now(const std::vector<std::string>& arguments, std::string& reply) {
    LogWait wait;
    if(!parse_log_wait(arguments, wait, reply)) return false;
    while(!log_wait_over(wait, reply)) {
        // The deadline is in simulated time and a wait-log may have none, so a halted board has to
        // end the loop.
        if(sim_cpu_halted()) {
            reply = "the board halted";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The golden's name with `suffix` in place of ".png".
std::string beside(const std::string& golden, const char* suffix) {
    // "a.png" with ".actual.png" gives "a.actual.png"; a name without ".png" keeps its whole
    // length and gets the suffix appended. The size test keeps the subtraction from wrapping on
    // short names.
    const size_t dot =
        golden.size() >= 4 && golden.compare(golden.size() - 4, 4, ".png") == 0 ? golden.size() - 4 : golden.size();
    return golden.substr(0, dot) + suffix;
}

// Differing pixels red over a dim copy of the actual picture.
sim_png::Image difference(const sim_png::Image& actual, const sim_png::Image& golden, size_t& count) {
    sim_png::Image diff{actual.width, actual.height, 3, {}};
    diff.pixels.assign(size_t(actual.width) * actual.height * 3, 0);
    count = 0;
    // Pictures of different sizes or channel counts are never compared pixel by pixel, which would
    // index past the golden's data. Each pixel then counts as different.
    const bool comparable = golden.width == actual.width && golden.height == actual.height;
    for(size_t pixel = 0; pixel < size_t(actual.width) * actual.height; pixel++) {
        bool same = comparable && golden.channels == actual.channels;
        uint32_t sum = 0;
        for(uint32_t c = 0; c < actual.channels; c++) {
            const uint8_t value = actual.pixels[pixel * actual.channels + c];
            sum += value;
            if(same && golden.pixels[pixel * golden.channels + c] != value) same = false;
        }
        // The mean of the channels, divided by four: 200, 100, 60 sum to 360, average 120 and give
        // 30. The result is 63 at most, so the red stands out.
        const uint8_t dim = uint8_t(sum / actual.channels / 4);
        uint8_t* out = &diff.pixels[pixel * 3];
        if(same) {
            out[0] = out[1] = out[2] = dim;
        } else {
            out[0] = 255;
            out[1] = out[2] = 0;
            count++;
        }
    }
    return diff;
}

bool expect_screen(const std::vector<std::string>& arguments, std::string& reply) {
    if(arguments.size() != 3 || (arguments[1] != "front" && arguments[1] != "back")) {
        reply = "expect-screen front|back FILE.png";
        return false;
    }
    SimContextScope host(SimContextHost);
    const std::string& path = arguments[2];
    const sim_png::Image actual = arguments[1] == "front" ? view_front_panel() : view_back_panel();
    const std::string actual_path = beside(path, ".actual.png");
    sim_png::Image golden;
    std::string error;
    if(!sim_png::read_file(path, golden, error)) {
        // Written before fail(), which ends the process.
        sim_png::write_file(actual_path, actual);
        fail("expect-screen " + arguments[1] + ": cannot read " + path + " (" + error + "); the display is in " +
             actual_path);
    }
    if(golden == actual) {
        reply = arguments[1] + " matches " + path;
        return true;
    }
    size_t count = 0;
    const std::string diff_path = beside(path, ".diff.png");
    sim_png::write_file(actual_path, actual);
    // difference() also sets the count that the message below uses.
    sim_png::write_file(diff_path, difference(actual, golden, count));
    std::string what = std::to_string(count) + " pixels differ";
    // With different shapes the count would only be the number of pixels, so the message gives
    // both shapes instead.
    if(golden.width != actual.width || golden.height != actual.height || golden.channels != actual.channels) {
        what = "the golden is " + std::to_string(golden.width) + "x" + std::to_string(golden.height) + "x" +
               std::to_string(golden.channels) + ", the display " + std::to_string(actual.width) + "x" +
               std::to_string(actual.height) + "x" + std::to_string(actual.channels);
    }
    fail("expect-screen " + arguments[1] + " " + path + ": " + what + " (actual " + actual_path + ", diff " +
         diff_path + ")");
}

// Returns only for a bad argument. parse_ms serves as the digit check, so "-1" is refused there
// and 256 by the range.
bool exit_word(const std::vector<std::string>& arguments, std::string& reply) {
    uint64_t code = 0;
    if(arguments.size() != 2 || !parse_ms(arguments[1], code) || code > 255) {
        reply = "exit N (0 to 255)";
        return false;
    }
    checks_end_run(int(code));
}

} // namespace

void checks_console_text(const char* text, size_t size) {
    std::lock_guard<std::mutex> lock(g_log.mutex);
    // The escape state lives in g_log, so a sequence split between two calls is still removed. In
    // ESC "[31mOK" the "[" moves to state 2, "3" and "1" are dropped, "m" ends the sequence and
    // "OK" is kept.
    for(size_t i = 0; i < size; i++) {
        const char c = text[i];
        if(g_log.escape == 1) {
            g_log.escape = c == '[' ? 2 : 0;
        } else if(g_log.escape == 2) {
            if(c >= 0x40 && c <= 0x7E) g_log.escape = 0;
        } else if(c == '\x1b') {
            g_log.escape = 1;
        } else if(c != '\r') {
            g_log.text += c;
        }
    }
    if(g_log.text.size() > kLogKept) {
        // Only text before the cursor is dropped, so unmatched text stays even beyond kLogKept.
        // Just over 4 MiB with the cursor at 3 MiB, about 2 MiB go and the cursor moves to about 1
        // MiB; with the cursor at 0 nothing goes.
        const size_t drop = std::min(g_log.cursor, g_log.text.size() - kLogKept / 2);
        g_log.text.erase(0, drop);
        g_log.cursor -= drop;
    }
}

bool checks_pending_failure(std::string& line) {
    std::lock_guard<std::mutex> lock(g_log.mutex);
    // Only start_log_wait sets the flag, so an expect-log blocking a console thread is not
    // reported here.
    if(!g_log.pending) return false;
    line = "\"" + g_log.pending_text + "\" did not appear on the console before the run ended";
    return true;
}

void checks_end_run(int code) {
    sim_usart_drain(&sim_usart6);
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit runs no destructors or exit handlers and flushes no stdio buffers, hence the flushes
    // above.
    _exit(code);
}

void checks_register_words() {
    // The log words are registered twice: here for console lines and for the script loader's word
    // check, and below as waits, which a script prefers. The true flag runs log_wait_now on the
    // calling thread; in a board event its sleep would hold up the board it waits for.
    control_register({"wait-log", "TEXT [MS]",
                      "waits until TEXT is on the console (for ever, or at most MS ms); a script's next lines wait too",
                      true, log_wait_now});
    control_register({"expect-log", "TEXT [MS]",
                      "fails the run (exit 3) unless TEXT comes on the console within MS ms (default 10000)", true,
                      log_wait_now});
    control_register({"expect-screen", "front|back FILE.png",
                      "fails the run (exit 3) unless the display shows FILE.png (1x, as `--view-scale 1`); writes "
                      "FILE.actual.png and FILE.diff.png",
                      false, expect_screen});
    control_register({"exit", "N", "ends the run with exit code N", false, exit_word});
    control_register_wait({"wait-log", start_log_wait});
    control_register_wait({"expect-log", start_log_wait});
}

} // namespace sim_host
