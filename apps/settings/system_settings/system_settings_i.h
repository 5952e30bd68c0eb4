#pragma once

#include "system_settings.h"

#include <app_shell.h>
#include <power.h>
#include <dialog.h>
#include <status_view.h>

#include <core/pubsub.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SYSTEM_SETTINGS_APPID "system_settings"

typedef enum : uint32_t {
    SceneIdMain = 0,
    SceneIdPowerMenu = 1,
    SceneIdPowerShutDownConfirm = 2,
    SceneIdPowerUnplugUsb = 3,
    SceneIdPowerRestartConfirm = 4,
    SceneIdPowerRestart = 5,
    SceneIdPowerInfo = 6,
    SceneIdMax = 7,
} SceneId;

// Custom events: the menus' item indices, the dialogs' options and the power service's news.
typedef enum : uint32_t {
    /** Signal 1: the app is about to be switched away. */
    SystemSettingsEventAboutToExit = 0,
    /** The USB connection changed (a notice from the power thread). */
    SystemSettingsEventUsbChanged = 1,
    /** A dialog's action (option 0). */
    SystemSettingsEventConfirm = 2,
    /** A dialog's "Cancel" (option 1). */
    SystemSettingsEventCancel = 3,
} SystemSettingsEvent;

typedef enum : uint32_t {
    MainItemPower = 2,
} MainItem;

typedef enum : uint32_t {
    PowerItemShutDown = 2,
    PowerItemRestart = 3,
    PowerItemInfo = 4,
} PowerItem;

typedef struct {
    AppShell* shell;
    Power* power;
    /** The item chosen last in each menu while the app runs (0: none, so the first). */
    uint32_t main_index;
    uint32_t power_index;
} SystemSettings;

typedef struct {
    Dialog* front;
    Dialog* back;
} SystemSettingsDialogs;

typedef struct {
    StatusView* front;
    StatusView* back;
} SystemSettingsStatusViews;

/** A question on both displays, "Cancel" (option 1) focused; the front one posts Confirm or Cancel. Colours of
 * the front options as 0xRRGGBB. Takes the GUI lock. */
SystemSettingsDialogs system_settings_dialogs_alloc(SystemSettings* app, const char* front_text, const char* back_text,
                                                    const char* action, uint32_t action_color, uint32_t cancel_color);
void system_settings_dialogs_free(SystemSettings* app, SystemSettingsDialogs* dialogs);

/** An icon and a text on both displays; takes the GUI lock. */
SystemSettingsStatusViews system_settings_status_views_alloc(SystemSettings* app, const char* front_icon,
                                                             const char* back_icon, bool animated, const char* text);
void system_settings_status_views_free(SystemSettings* app, SystemSettingsStatusViews* views);

/** Takes the scene's location off the bar and returns to the power menu below it. */
bool system_settings_back_to_power_menu(SystemSettings* app);

/** Subscribes to the power hub: each change of the USB connection posts the notice UsbChanged. */
TekoPubSubSubscription* system_settings_usb_subscribe(SystemSettings* app);
void system_settings_usb_unsubscribe(SystemSettings* app, TekoPubSubSubscription* subscription);

/** The battery and USB readings of `info` as the Info screen shows them, with colour marks. */
void system_settings_power_text(char* out, size_t size, const PowerInfo* info, float battery_celsius);

extern const Scene system_settings_scene_main;
extern const Scene system_settings_scene_power_menu;
extern const Scene system_settings_scene_power_shut_down_confirm;
extern const Scene system_settings_scene_power_unplug_usb;
extern const Scene system_settings_scene_power_restart_confirm;
extern const Scene system_settings_scene_power_restart;
extern const Scene system_settings_scene_power_info;

#ifdef __cplusplus
}
#endif
