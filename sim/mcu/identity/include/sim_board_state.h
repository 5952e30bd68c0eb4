#pragma once

// The chip's part of the board's state folder: backup SRAM ("bkpsram.bin"), the OTP area ("otp.bin") and the
// chip identity ("identity.txt"). Call once at start-up, before the firmware runs; the simulator program does so
// with its --state folder.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Maps or loads the three files in `dir` (an existing folder), creating them fresh when missing. False, with
 * errno from the failing call, when any of them cannot be used. */
bool sim_board_state_open(const char* dir);

#ifdef __cplusplus
}
#endif
