#pragma once

// "Sound settings" (application id "sound_settings"), a settings app: the volume from 0 to 100 % in steps of 5
// with a slider on each display, and a short sound at every step.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t sound_settings_entry(void* argument);

#ifdef __cplusplus
}
#endif
