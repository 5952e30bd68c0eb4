#pragma once

// The simulator's control console: what a person (or a test) does to the device, as lines of words. The same
// lines come from standard input, from a script file (--script, with @MS times) and from the control socket
// <state>/control; one parser reads them all. Each peripheral registers its own words.

#include <cstdint>
#include <string>
#include <vector>

namespace sim_host {

struct ControlWord {
    const char* name;
    const char* arguments; // how the arguments are written, "" for none
    const char* help;
    /** Runs on the thread that read the line, even while the board is halted; otherwise the line runs on the
     * board, as a device event (or directly before the firmware starts). */
    bool immediate;
    /** arguments[0] is the word itself; false with `reply` set on an error, else `reply` may say what
     * happened. */
    bool (*run)(const std::vector<std::string>& arguments, std::string& reply);
};

/** Adds a word; call before control_start. */
void control_register(const ControlWord& word);

/** A word that takes simulated time (a wait), as a script runs it: `start` begins it on the board and calls
 * `done(context)` on the board once it is over; the script's next line waits for that. False with `reply` set
 * when it cannot begin. The same name is registered as a ControlWord for the console and the socket. */
struct ControlWait {
    const char* name;
    bool (*start)(const std::vector<std::string>& arguments, std::string& reply, void (*done)(void*), void* context);
};
void control_register_wait(const ControlWait& wait);

struct ControlLine {
    bool timed = false;
    uint64_t at_ns = 0; // simulated time since the simulator started (across resets)
    std::vector<std::string> words; // empty for a blank or comment line
};
/** "[@MS] WORD ARGUMENT...", words separated by blanks, "a quoted text" one word, '#' outside quotes to the end of
 * the line a comment. False with
 * `error` set on a time that is not a number of milliseconds or whose nanoseconds do not fit, or an unclosed
 * quote. */
bool control_parse(const std::string& text, ControlLine& line, std::string& error);
/** Runs one line now (a timed line waits for its time on the board); the reply is what to tell the sender. */
bool control_execute(const std::string& text, std::string& reply);

/** Reads a script: one line per row, a line without a time runs at the time of the row before (0 at first).
 */
bool control_load_script(const std::string& path, std::string& error);
/** Runs the script's leading lines of time 0 at once (before the board starts, so a fault can catch its first
 * step), then the rest in order on the board, each at its time or when the wait before it is over; lines that ran
 * before a reset are not run again. */
void control_start_script();
/** Reads lines from standard input and from the control socket <state>/control from now on. False with
 * `error` when the socket cannot be made. */
bool control_start_console(const std::string& state_dir, std::string& error);
/** From now on lines that are not immediate run on the board as device events. */
void control_board_started();

/** Simulated nanoseconds before this program started (the boots before the last reset). */
uint64_t control_origin_ns();
/** Hands the simulated time on to the program a reset starts. */
void control_prepare_reset(uint64_t now_ns);

} // namespace sim_host
