#pragma once

// "Brightness settings" (application id "brightness_settings"), a settings app: automatic brightness from the
// light sensor or a manual level from 0 to 100 % in steps of 5; the status lights glow white while it is open.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t brightness_settings_entry(void* argument);

#ifdef __cplusplus
}
#endif
