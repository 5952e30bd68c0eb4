#pragma once

#include "apps_menu.h"

#include <app_shell.h>
#include <app_shell_title_scene.h>
#include <menu.h>
#include <status_view.h>

#include <setting_provider/types/interface.h>

#include <stddef.h>
#include <stdint.h>

#define APPS_MENU_TAG "AppsMenu"
/** An app id of at most 32 characters and its terminator. */
#define APPS_MENU_APP_ID_SIZE 33u
/** The most apps listed (the custom events below 256 are list indices). */
#define APPS_MENU_ITEMS_MAX 256u

typedef enum : uint32_t {
    AppsMenuSceneStart = 0,
    AppsMenuSceneMain = 1,
    AppsMenuSceneEmpty = 2,
    AppsMenuSceneCount = 3,
} AppsMenuSceneId;

typedef enum : uint32_t {
    AppsMenuCustomEventIndexMax = 255,
    AppsMenuCustomEventLaunchMain = 256,
    AppsMenuCustomEventAboutToExit = 257,
} AppsMenuCustomEvent;

typedef struct {
    char active_application[APPS_MENU_APP_ID_SIZE];
} AppsMenuSettings;
/** The first layout, the same as the current one. */
typedef AppsMenuSettings AppsMenuSettingsV1;

typedef struct {
    AppShell* shell;
    AppsMenuSettings settings;
} AppsMenu;

/** The remembered app from the settings file, repaired as needed. */
void apps_menu_settings_load(AppsMenuSettings* settings);
bool apps_menu_settings_save(const AppsMenuSettings* settings);
/** The mode of this start, consuming a forget request. */
AppsMenuMode apps_menu_take_mode(void);
/** Whether the remembered app was started in this run of the system and has not failed since. */
bool apps_menu_is_resumable(void);
/** An app started from the list or resumed: it may be resumed later in this run of the system. */
void apps_menu_mark_resumable(void);

extern const Scene apps_menu_scene_start;
extern const Scene apps_menu_scene_main;
extern const Scene apps_menu_scene_empty;
