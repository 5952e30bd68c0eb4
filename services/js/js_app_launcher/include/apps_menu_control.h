#pragma once

// The apps menu's control record, the one thing the launcher tells the apps menu: forget the app it remembers.
// The record lives for the whole run; the request waits in its flag for the apps menu's next start.

#include <core/event_flag.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_APPS_MENU_CONTROL "apps_menu_control"
#define APPS_MENU_CONTROL_FLAG_FORGET (1u << 0)
/** Set while the remembered app was started in this run of the system and has not failed: only such an app is
 * resumed, so an app that took the system down with it is not started again by the next boot. */
#define APPS_MENU_CONTROL_FLAG_RESUMABLE (1u << 1)

typedef struct {
    TekoEventFlag* flags;
} AppsMenuControl;

/** The start-up hook: creates the control object and publishes "apps_menu_control". */
void apps_menu_on_system_start(void);

/** Any thread: the next start of the apps menu forgets the remembered app, and it is not resumable. */
void apps_menu_forget_current_app(void);

#ifdef __cplusplus
}
#endif
