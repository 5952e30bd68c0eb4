#pragma once

// The apps menu "AppsMenu": lists the installed JavaScript apps on both displays, starts the chosen one through
// the launcher, remembers it, and on its next start resumes it at once instead of showing anything. The
// launcher tells it to forget through the control record (apps_menu_control.h).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define APPS_MENU_APPID "apps_menu"
/** The settings file, in the app's own data folder. */
#define APPS_MENU_SETTINGS_PATH "/data/settings.json"
#define APPS_MENU_SETTINGS_VERSION 2

typedef enum {
    AppsMenuModeShowMenu = 0, /**< forget, and show the list */
    AppsMenuModeResume = 1, /**< resume the remembered app if there is one */
    AppsMenuModeMax = 2,
} AppsMenuMode;

/** The thread body of the row "AppsMenu"; the argument is ignored. */
int32_t apps_menu_app(void* argument);

#ifdef __cplusplus
}
#endif
