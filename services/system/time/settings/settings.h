#pragma once

// The time settings' file schema: keys, defaults and valid ranges, shared by the file load, the save and the
// check that time_set_settings makes before either.

#include "time_service.h"

#include <setting_provider/types/interface.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIME_SETTINGS_PATH "/data/settings.json"
#define TIME_SETTINGS_VERSION 1

/** The SNTP server of a new device; a build setting. On the simulated board the computer behind the USB cable
 * is the one time server in reach. */
#ifndef TIME_SERVER_ADDRESS_DEFAULT
#define TIME_SERVER_ADDRESS_DEFAULT "udp://10.0.4.21:123"
#endif
#define TIME_TIMEZONE_DEFAULT "New York"

/** An Int node's inclusive range, as the node's context. */
typedef struct {
    int min;
    int max;
} IntMinMaxValidationContext;

extern const SettingProviderSetting time_settings_root;

void time_settings_defaults(TimeSettings* settings);
/** What the file load would take as stored. */
bool time_settings_is_valid(const TimeSettings* settings);

/** The file in the calling thread's data folder; defaults for anything missing or out of range. */
void time_settings_load(TimeSettings* settings);
bool time_settings_save(const TimeSettings* settings);

#ifdef __cplusplus
}
#endif
