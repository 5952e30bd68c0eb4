/*
 * Turns the command line into an Options value and rewrites it for the program a reset starts. The
 * caller first splits "--opt=value" into two arguments, and both parse_options and
 * arguments_after_reset rely on that form, with a value in the argument after its option. Parsing
 * stops at the first error with a message for the user, and by then the options read before it are
 * already stored. Range checks come before the narrowing casts, so a number that is too large is
 * refused, not cut down.
 */
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>

namespace sim_host {

namespace {

bool parse_number(const std::string& text, uint64_t& value) {
    // strtoull takes "-1" and returns it wrapped to a huge number, so a leading minus is refused
    // first. An empty text would otherwise pass as 0.
    if(text.empty() || text[0] == '-') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    // errno catches a number beyond 64 bits, and *end catches trailing text such as "10s". `value`
    // is written on success alone.
    if(errno != 0 || !end || *end != 0) return false;
    value = parsed;
    return true;
}

} // namespace

const char* usage() {
    // The defaults named here repeat those in Options and kVirtualStartTime, so a change there
    // needs one here too.
    return "usage: velmora-sim [--time virtual|real] [--run-for MS] [--seed N] [--state DIR] [--cpu N|none]\n"
           "       [--script FILE] [--start-time ISO8601] [--lux N] [--wait-limit MS] [--help]   (--opt=value works\n"
           "       too)\n"
           "  --time        the clock: real (default) follows the wall clock, virtual jumps over idle time\n"
           "  --run-for     stop after MS simulated milliseconds with exit 0 (default: run until Ctrl+C)\n"
           "  --seed        chip identity of a new state folder (default 0) and the random generator (default:\n"
           "                drawn from the host in real time, 0 in virtual time)\n"
           "  --state       the state folder: card image, volumes' files, backup SRAM, clock (default ./sim-state)\n"
           "  --cpu         the host CPU all firmware tasks share, or none (default: the first one used)\n"
           "  --script      control lines to run, \"@MS WORD ...\" (the console's words: type help); a failed\n"
           "                expectation ends the run with exit code 3\n"
           "  --start-time  a new state folder's clock, e.g. 2026-03-01T09:30:00Z (default: the host's time in\n"
           "                real time, 2026-01-01T00:00:00Z in virtual time)\n"
           "  --lux         the room's light at power-up, 0 to 60000 lux (default 300, an office)\n"
           "  --wait-limit  simulated MS after which a task still waiting to send to a full queue is reported\n"
           "                (default 10000, 0: never)\n";
}

namespace {

// Milliseconds whose nanoseconds fit the board's 64-bit clock.
bool fits_ns(uint64_t ms) {
    // Dividing the limit avoids the overflow that multiplying `ms` could cause. The largest value
    // accepted is 18446744073709 ms, which also fits the signed run_for_ms.
    return ms <= UINT64_MAX / 1000000u;
}

bool cpu_usable(uint64_t cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity mask cannot be read, the range check alone decides. Otherwise the CPU must
    // be one this process may run on, and the range check comes first because CPU_ISSET needs an
    // index inside the set.
    if(sched_getaffinity(0, sizeof(set), &set) != 0) return cpu < CPU_SETSIZE;
    return cpu < CPU_SETSIZE && CPU_ISSET(int(cpu), &set);
}

} // namespace

std::vector<std::string> split_option_values(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    for(const std::string& argument : arguments) {
        const size_t equals = argument.find('=');
        // The first '=' splits, so "--script=a=b" gives "--script" and "a=b", and "--state=" gives
        // an empty value that parse_options refuses. With `equals > 2`, "--=x" has no option name
        // and stays whole.
        if(argument.rfind("--", 0) == 0 && equals != std::string::npos && equals > 2) {
            out.push_back(argument.substr(0, equals));
            out.push_back(argument.substr(equals + 1));
        } else {
            out.push_back(argument);
        }
    }
    return out;
}

bool parse_iso8601(const std::string& text, int64_t& seconds) {
    unsigned year, month, day, hour, minute, second;
    int used = 0;
    // sscanf does not count %n, so six fields are a full match. Requiring 19 characters used
    // refuses shortened fields such as "2026-3-1T9:30:00", and makes the substr(19) below valid.
    if(std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%n", &year, &month, &day, &hour, &minute, &second, &used) !=
           6 ||
       used != 19)
        return false;
    if(year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0; // 2000 is a leap year; the range holds no other century
    if(day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    const std::string zone = text.substr(19);
    int64_t offset = 0;
    if(zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        unsigned zone_hours, zone_minutes;
        int zone_used = 0;
        if(std::sscanf(zone.c_str() + 1, "%2u:%2u%n", &zone_hours, &zone_minutes, &zone_used) != 2 || zone_used != 5 ||
           zone_hours > 23 || zone_minutes > 59)
            return false;
        // Positive east of UTC and subtracted at the end: 09:30:00+02:00 becomes 07:30 UTC.
        offset = (zone[0] == '+' ? 1 : -1) * int64_t(zone_hours * 3600 + zone_minutes * 60);
    } else if(!zone.empty() && zone != "Z") {
        return false;
    }
    // Days since 1970 of a civil date.
    const int64_t y = int64_t(year) - (month <= 2);
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last. An era is 400 years or 146097 days, and 719468 days lie between 0000-03-01
    // and 1970-01-01. For 2026-01-01, y is 2025, era 5, yoe 25, doy 306 and doe 9437, so days is
    // 730485 + 9437 - 719468 = 20454. Times 86400 that is 1767225600, the value of
    // kVirtualStartTime.
    const int64_t era = y / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

bool parse_options(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    for(size_t i = 0; i < arguments.size(); i++) {
        const std::string& option = arguments[i];
        // Moves `i` onto the value, so the loop does not read it as an option next. `option` is a
        // reference bound before that and still names the option in messages.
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
            // Lets main tell "--seed 0" from no seed at all, which matters in real time, where a
            // missing seed is drawn from the host.
            options.seed_given = true;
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
                // Differs from the default -2, with which main does not set an affinity at all.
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
        } else if(option == "--start-time") {
            if(!value(text)) return false;
            if(!parse_iso8601(text, options.start_time)) {
                error = "--start-time takes a time such as 2026-03-01T09:30:00Z (years 2000 to 2099)";
                return false;
            }
        } else if(option == "--lux") {
            if(!value(text)) return false;
            char* end = nullptr;
            errno = 0;
            const double lux = std::strtod(text.c_str(), &end);
            // strtod reads an empty text as 0 without consuming anything, hence the separate test.
            // The negated range also refuses "nan", for which each comparison is false.
            if(text.empty() || errno != 0 || *end != 0 || !(lux >= 0 && lux <= 60000)) {
                error = "--lux takes 0 to 60000";
                return false;
            }
            options.lux = lux;
        } else if(option == "--wait-limit") {
            if(!value(text)) return false;
            if(!parse_number(text, number) || number > UINT32_MAX) {
                error = "--wait-limit takes a number of milliseconds";
                return false;
            }
            options.wait_limit_ms = uint32_t(number);
        } else if(option == "--help" || option == "-h") {
            // Parsing goes on, so a wrong option after --help is still reported as an error.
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
    // The bound leaves a last argument without a value alone.
    for(size_t i = 0; i + 1 < next.size(); i++) {
        if(next[i] != "--run-for") continue;
        uint64_t run_for = 0;
        if(parse_number(next[i + 1], run_for)) {
            // Clamped because the subtraction is unsigned: 5000 after 1200 ms becomes 3800, and
            // after 6000 ms it becomes 0, which makes the next program schedule its stop at once.
            next[i + 1] = std::to_string(run_for > elapsed_ms ? run_for - elapsed_ms : 0);
        }
        i++;
    }
    return next;
}

} // namespace sim_host
