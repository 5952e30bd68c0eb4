#pragma once

// The device-name service's settings file, version 1: {"name"}.

#include "device_name.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVICE_NAME_SETTINGS_PATH "/data/settings.json"
#define DEVICE_NAME_SETTINGS_VERSION 1

typedef struct {
    char name[DEVICE_NAME_MAX_LENGTH + 1];
} DeviceNameSettings;

/** On the service's thread ("/data" is its own folder); an invalid or missing name becomes the default. */
void device_name_settings_load(DeviceNameSettings* settings);
bool device_name_settings_save(const DeviceNameSettings* settings);

#ifdef __cplusplus
}
#endif
