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
    std::string state_dir = "./sim-state";
    int cpu_affinity = -2; // -2: default, -1: none
    std::string script; // control lines to run, with @MS times
    uint32_t wait_limit_ms = 10000; // a send to a full queue lasting longer is reported; 0: never
    bool help = false;
};

/** Parses the command line; on an error writes the message to `error` and returns false. */
bool parse_options(const std::vector<std::string>& arguments, Options& options, std::string& error);
const char* usage();
/** The arguments a reset re-executes the program with: the same, except that each --run-for keeps only what is
 * left of it after `elapsed_ms`, since the board's time goes on across a reset (a crash loop still ends). */
std::vector<std::string> arguments_after_reset(const std::vector<std::string>& arguments, uint64_t elapsed_ms);

} // namespace sim_host
