#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <sched.h>
#include <string>

namespace sim_host {

namespace {

bool parse_number(const std::string& text, uint64_t& value) {
    if(text.empty() || text[0] == '-') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if(errno != 0 || !end || *end != 0) return false;
    value = parsed;
    return true;
}

} // namespace

const char* usage() {
    return "usage: velmora-sim [--time virtual|real] [--run-for MS] [--seed N] [--state DIR] [--cpu N|none]\n"
           "       [--script FILE] [--wait-limit MS] [--help]\n"
           "  --time     the clock: real (default) follows the wall clock, virtual jumps over idle time\n"
           "  --run-for  stop after MS simulated milliseconds with exit 0 (default: run until Ctrl+C)\n"
           "  --seed     chip identity of a new state folder and the random generator (default 0)\n"
           "  --state    the state folder: card image, volumes' files, backup SRAM, clock (default ./sim-state)\n"
           "  --cpu      the host CPU all firmware tasks share, or none (default: the first one used)\n"
           "  --script   control lines to run, \"@MS WORD ...\" (the console's words: type help)\n"
           "  --wait-limit  simulated MS after which a task still waiting to send to a full queue is reported\n"
           "             (default 10000, 0: never)\n";
}

namespace {

// Milliseconds whose nanoseconds fit the board's 64-bit clock.
bool fits_ns(uint64_t ms) {
    return ms <= UINT64_MAX / 1000000u;
}

bool cpu_usable(uint64_t cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if(sched_getaffinity(0, sizeof(set), &set) != 0) return cpu < CPU_SETSIZE;
    return cpu < CPU_SETSIZE && CPU_ISSET(int(cpu), &set);
}

} // namespace

bool parse_options(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    for(size_t i = 0; i < arguments.size(); i++) {
        const std::string& option = arguments[i];
        auto value = [&](std::string& out) {
            if(i + 1 >= arguments.size()) {
                error = "missing value for " + option;
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        uint64_t number = 0;
        if(option == "--time") {
            if(!value(text)) return false;
            if(text == "virtual") {
                options.clock = SimClockModeVirtual;
            } else if(text == "real") {
                options.clock = SimClockModeReal;
            } else {
                error = "--time takes virtual or real";
                return false;
            }
        } else if(option == "--run-for") {
            if(!value(text)) return false;
            if(!parse_number(text, number)) {
                error = "--run-for takes a number of milliseconds";
                return false;
            }
            if(!fits_ns(number)) {
                error = "--run-for " + text + " is too long: its nanoseconds do not fit 64 bits";
                return false;
            }
            options.run_for_ms = int64_t(number);
        } else if(option == "--seed") {
            if(!value(text)) return false;
            if(!parse_number(text, number)) {
                error = "--seed takes a number";
                return false;
            }
            options.seed = number;
        } else if(option == "--state") {
            if(!value(text)) return false;
            if(text.empty()) {
                error = "--state takes a folder";
                return false;
            }
            options.state_dir = text;
        } else if(option == "--cpu") {
            if(!value(text)) return false;
            if(text == "none") {
                options.cpu_affinity = -1;
            } else if(!parse_number(text, number)) {
                error = "--cpu takes a CPU number or none";
                return false;
            } else if(!cpu_usable(number)) {
                error = "--cpu " + text + ": this machine has no CPU " + text + " for this program";
                return false;
            } else {
                options.cpu_affinity = int(number);
            }
        } else if(option == "--script") {
            if(!value(text)) return false;
            options.script = text;
        } else if(option == "--wait-limit") {
            if(!value(text)) return false;
            if(!parse_number(text, number) || number > UINT32_MAX) {
                error = "--wait-limit takes a number of milliseconds";
                return false;
            }
            options.wait_limit_ms = uint32_t(number);
        } else if(option == "--help" || option == "-h") {
            options.help = true;
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    return true;
}

std::vector<std::string> arguments_after_reset(const std::vector<std::string>& arguments, uint64_t elapsed_ms) {
    std::vector<std::string> next = arguments;
    for(size_t i = 0; i + 1 < next.size(); i++) {
        if(next[i] != "--run-for") continue;
        uint64_t run_for = 0;
        if(parse_number(next[i + 1], run_for)) {
            next[i + 1] = std::to_string(run_for > elapsed_ms ? run_for - elapsed_ms : 0);
        }
        i++;
    }
    return next;
}

} // namespace sim_host
