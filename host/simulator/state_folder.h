#pragma once

// The state folder: made when missing, locked for one simulator at a time, its files checked before the board
// maps them, so each error names the file and the cause.

#include <string>

namespace sim_host {

/** Makes the folder, takes its lock (kept across the re-execution of a reset) and checks that the board's
 * files can be opened for writing. False with `error` set: which file, what failed and why, or who holds the
 * lock. */
bool state_folder_prepare(const std::string& folder, std::string& error);

} // namespace sim_host
