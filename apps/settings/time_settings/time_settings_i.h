#pragma once

#include "time_settings.h"

#include <app_shell.h>
#include <datetime/tzutil.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIME_SETTINGS_APPID "time_settings"
#define TIME_SETTINGS_TAG "TZ_SCENE"

typedef struct Time Time;

typedef enum : uint32_t {
    TimeSettingsSceneIdMenu = 0,
    TimeSettingsSceneIdTimeZone = 1,
    TimeSettingsSceneIdTimeFormat = 2,
    /** A change the time service did not store: said so until Back. */
    TimeSettingsSceneIdNotSaved = 3,
    TimeSettingsSceneIdMax = 4,
} TimeSettingsSceneId;

typedef enum : uint32_t {
    IdxTimeZone = 0,
    IdxTimeFormat = 1,
} MenuId;

/** The format list's change, above every item index. */
#define TIME_SETTINGS_EVENT_FORMAT_CHANGED 0x10000u

typedef struct {
    AppShell* shell;
    Time* time;
} TimeSettingsApp;

extern const Scene time_settings_scene_menu;
extern const Scene time_settings_scene_time_zone;
extern const Scene time_settings_scene_time_format;
extern const Scene time_settings_scene_not_saved;

/** "Time zone" and "Time format" texts of the menu: the value, a hair space and ">". */
void time_settings_menu_text(char* out, size_t size, const char* value);
/** A zone list row: "UTC-03:30, St Johns". */
void time_settings_zone_text(char* out, size_t size, const TzutilTzInfo* info);
/** The zone's abbreviation at the UTC date-time `utc` ("CEST"), at most 7 characters. */
void time_settings_zone_abbreviation(char* out, size_t size, const utz_zone_t* zone, const DateTime* utc);

#ifdef __cplusplus
}
#endif
