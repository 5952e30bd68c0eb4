#pragma once

// The settings menu "Settings menu" (application id "settings_menu"): lists the settings apps of the table as
// each describes itself and starts the one chosen. A settings app hands the screen back by asking the desktop for
// "settings_menu" with its own application id, which the list then opens on.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The app's body: `argument` is an application id to open the list on, or null for the title screen. */
int32_t settings_app(void* argument);

#ifdef __cplusplus
}
#endif
