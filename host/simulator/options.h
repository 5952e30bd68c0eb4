#pragma once

#include "sim_cpu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim_host {

struct Options {
    SimClockMode clock = SimClockModeReal;
    int64_t run_for_ms = -1; // stop after this many simulated ms (exit 0); -1: run for ever
    uint64_t seed = 0;
    bool seed_given = false; // without --seed a real-time run draws its random generator's seed from the host
    // A new state folder's clock: seconds since 1970 UTC; -1 for the default (the host's time in real time,
    // kVirtualStartTime in virtual time).
    int64_t start_time = -1;
    double lux = 300; // the room's light on the light sensor at power-up: an office
    std::string state_dir = "./sim-state";
    int cpu_affinity = -2; // -2: default, -1: none
    std::string script; // control lines to run, with @MS times
    uint32_t wait_limit_ms = 10000; // a send to a full queue lasting longer is reported; 0: never
    bool help = false;
};

/** The instant a new state folder's clock starts at in virtual time: 2026-01-01T00:00:00Z. */
constexpr int64_t kVirtualStartTime = 1767225600;

/** "--opt=value" as "--opt" "value"; other arguments as they are. */
std::vector<std::string> split_option_values(const std::vector<std::string>& arguments);
/** "YYYY-MM-DDTHH:MM:SS" with "Z" or nothing (UTC) or "+HH:MM"/"-HH:MM", as seconds since 1970; false when it is
 * not such a time between 2000 and 2099. */
bool parse_iso8601(const std::string& text, int64_t& seconds);
/** Parses the command line; on an error writes the message to `error` and returns false. */
bool parse_options(const std::vector<std::string>& arguments, Options& options, std::string& error);
const char* usage();
/** The arguments a reset re-executes the program with: the same, except that each --run-for keeps only what is
 * left of it after `elapsed_ms`, since the board's time goes on across a reset (a crash loop still ends). */
std::vector<std::string> arguments_after_reset(const std::vector<std::string>& arguments, uint64_t elapsed_ms);

} // namespace sim_host
