#pragma once

// The brightness service's settings file "/data/config.json", read and written on the service's thread.

#include "brightness_control.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRIGHTNESS_SETTINGS_PATH "/data/config.json"
#define BRIGHTNESS_SETTINGS_VERSION 1

/** A missing or broken file, or a field out of range, comes back as its default (automatic, 50). */
void brightness_settings_load(BrightnessSettings* settings);
bool brightness_settings_save(const BrightnessSettings* settings);

#ifdef __cplusplus
}
#endif
