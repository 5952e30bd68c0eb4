#pragma once

// "System Settings" (application id "system_settings"), a settings app: shutting the device down (refused while
// a USB cable is plugged in), restarting it and the live battery and USB readings, each action behind a question
// whose safe answer has the focus.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t system_settings_entry(void* argument);

#ifdef __cplusplus
}
#endif
