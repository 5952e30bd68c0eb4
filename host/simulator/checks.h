#pragma once

// Scripted checks, so that a run is a test a CI can run: wait for or expect a text on the device's console,
// expect a display to show a picture, end the run with an exit code. A failed expectation ends the run with
// kCheckFailedExitCode and one line on standard error saying what was missing.

#include <cstddef>
#include <string>

namespace sim_host {

/** Exit code of a failed expectation (expect-log, expect-screen). */
constexpr int kCheckFailedExitCode = 3;

/** Registers wait-log, expect-log, expect-screen and exit; call before the control console starts. */
void checks_register_words();
/** The device's console, a line at a time as it is written (escape sequences are dropped). */
void checks_console_text(const char* text, size_t size);
/** An expect-log still waiting when the run ends has failed: true with `line` saying so. */
bool checks_pending_failure(std::string& line);
/** Ends the run now with `code`, after the console's last bytes (a power cut does not come here). */
[[noreturn]] void checks_end_run(int code);

} // namespace sim_host
