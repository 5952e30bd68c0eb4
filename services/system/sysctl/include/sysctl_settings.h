#pragma once

// The flags' settings file, apart so that tests can keep the flags elsewhere.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SYSCTL_SETTINGS_PARENT "/ext/apps_data"
#define SYSCTL_SETTINGS_DIR SYSCTL_SETTINGS_PARENT "/sysctl"
#define SYSCTL_SETTINGS_PATH SYSCTL_SETTINGS_DIR "/settings.json"
#define SYSCTL_SETTINGS_VERSION 1

typedef struct {
    bool cli_wifi_enabled;
    int websrv_accesslog_level; /**< 0 to 3 */
    bool debug_enabled; /**< default: the non-volatile Debug flag */
    int ui_debug_mode; /**< 0 off, 1 main layer, 2 all layers */
} SysctlSettingsV1;

/** Fills `settings` from the file, defaults and repairs written back. */
void sysctl_settings_load(SysctlSettingsV1* settings);
/** False when the file could not be written. */
bool sysctl_settings_save(const SysctlSettingsV1* settings);

#ifdef __cplusplus
}
#endif
