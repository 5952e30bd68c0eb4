#pragma once

// System-control flags: four switches kept in "/ext/apps_data/sysctl/settings.json" and read across the
// system. The start-up hook loads them; a getter called earlier waits for the load. Setters store and save at
// once and report whether the file was written.

#include <containers/pipe.h>
#include <core/teko_string.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Start-up hook: loads the file and mirrors `debug_enabled` into the non-volatile Debug flag. */
void sysctl_on_system_start(void);

bool sysctl_get_cli_wifi_enabled(void);
int sysctl_get_websrv_accesslog_level(void);
int sysctl_get_ui_debug_mode(void);
bool sysctl_get_debug_enabled(void);

/** Each stores the value and saves the whole file; false when the save failed (the value stays in memory). */
bool sysctl_set_cli_wifi_enabled(bool enabled);
bool sysctl_set_websrv_accesslog_level(int level);
bool sysctl_set_ui_debug_mode(int mode);
/** Also sets or clears the non-volatile Debug flag, which the next boot reads. */
bool sysctl_set_debug_enabled(bool enabled);

/** The command `sysctl <cmd> <arg>`. */
void cli_command_sysctl(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
