#pragma once

#include "settings_menu.h"

#include <app_shell.h>
#include <app_shell_title_scene.h>
#include <menu.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint32_t {
    SettingsMenuSceneIdStart = 0,
    SettingsMenuSceneIdMain = 1,
    SettingsMenuSceneIdMax = 2,
} SettingsMenuSceneId;

typedef enum : uint32_t {
    SettingsMenuEventAboutToExit = 0,
    /** Ok or Start on the title screen; a row chosen on the list. */
    SettingsMenuEventStartOrOkClicked = 1,
} SettingsMenuEvent;

typedef struct {
    /** The application id to open the list on, until the list has opened once. */
    char* launching_subapp;
    AppShell* shell;
} SettingsApp;

extern const Scene settings_menu_scene_start;
extern const Scene settings_menu_scene_main;
extern const SceneArray settings_menu_scenes[SettingsMenuSceneIdMax];

#ifdef __cplusplus
}
#endif
