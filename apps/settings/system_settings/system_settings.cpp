/*
 * Runs the System settings app and gives its scenes the parts they share: question dialogs, status
 * views, power readings as text and news of the USB connection. The entry either fills a settings
 * descriptor and returns, or builds the app around an AppShell, starts the main scene and stays in
 * the event loop until it is stopped. Dialog answers leave the GUI thread as queued events and USB
 * changes leave the power thread as a notice; the shell hands both to the scene manager on the app
 * thread.
 */
#include "system_settings_i.h"

#include <gui.h>
#include <settings_helpers/app_desc.h>

#include <core/check.h>
#include <core/record.h>
#include <toolbox/color.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by SceneId, so the order must follow the enum: slot 3, for instance, has to be the
// unplug-USB scene because SceneIdPowerUnplugUsb is 3.
const SceneArray kScenes[SceneIdMax] = {
    &system_settings_scene_main,
    &system_settings_scene_power_menu,
    &system_settings_scene_power_shut_down_confirm,
    &system_settings_scene_power_unplug_usb,
    &system_settings_scene_power_restart_confirm,
    &system_settings_scene_power_restart,
    &system_settings_scene_power_info,
};

const uint32_t kNotices[] = {SystemSettingsEventUsbChanged};

// Starts from the shell's defaults for settings apps and cuts both queues from 8 entries to 4. The
// defaults keep the shell's signal handler on with event 0, which is
// SystemSettingsEventAboutToExit here, so that notice is registered without being in kNotices.
AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(kScenes, SceneIdMax);
    config.header_text = "SETTINGS";
    config.location = "SYSTEM";
    config.input_queue_depth = 4;
    config.event_queue_depth = 4;
    config.notice_events = kNotices;
    config.notice_count = sizeof(kNotices) / sizeof(kNotices[0]);
    return config;
}

// GUI thread, lock held.
void dialog_callback(uint8_t option, void* context) {
    app_shell_send_event(static_cast<SystemSettings*>(context)->shell,
                         option == 0 ? SystemSettingsEventConfirm : SystemSettingsEventCancel);
}

// The caller holds the GUI lock. Option 1 is selected once the options exist, so accepting without
// moving the selection means Cancel.
Dialog* question(Widget* parent, const char* text, const char* action) {
    Dialog* dialog = dialog_alloc(parent);
    dialog_set_text(dialog, text);
    dialog_set_options(dialog, action, "Cancel");
    dialog_select_option(dialog, 1);
    return dialog;
}

StatusView* status(Widget* parent, const char* icon, bool animated, const char* text) {
    StatusView* view = status_view_alloc(parent);
    status_view_set_icon(view, icon, animated);
    status_view_set_primary_text(view, text);
    return view;
}

// Power thread: only a notice, so the power service never waits for this app.
void power_event_callback(const void* message, void* context) {
    if(static_cast<const PowerEvent*>(message)->type != PowerEventUsbConnectionStateUpdate) return;
    app_shell_send_notice(static_cast<SystemSettings*>(context)->shell, SystemSettingsEventUsbChanged);
}

} // namespace

extern "C" {

// Needs the shell's scene windows, so it may be called only between app_shell_show and
// app_shell_hide. Only the front dialog gets a callback, so one answer posts one event; the back
// dialog just shows the question.
SystemSettingsDialogs system_settings_dialogs_alloc(SystemSettings* app, const char* front_text, const char* back_text,
                                                    const char* action, uint32_t action_color, uint32_t cancel_color) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    SystemSettingsDialogs dialogs;
    dialogs.front = question(app_shell_get_front_scene_window(app->shell), front_text, action);
    dialog_set_option_colors(dialogs.front, color_hex_to_rgb(action_color), color_hex_to_rgb(cancel_color));
    dialog_set_callback(dialogs.front, dialog_callback, app);
    dialogs.back = question(app_shell_get_back_scene_window(app->shell), back_text, action);
    gui_unlock(gui);
    return dialogs;
}

void system_settings_dialogs_free(SystemSettings* app, SystemSettingsDialogs* dialogs) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    dialog_free(dialogs->front);
    dialog_free(dialogs->back);
    gui_unlock(gui);
    *dialogs = {};
}

SystemSettingsStatusViews system_settings_status_views_alloc(SystemSettings* app, const char* front_icon,
                                                             const char* back_icon, bool animated, const char* text) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    SystemSettingsStatusViews views;
    views.front = status(app_shell_get_front_scene_window(app->shell), front_icon, animated, text);
    views.back = status(app_shell_get_back_scene_window(app->shell), back_icon, animated, text);
    gui_unlock(gui);
    return views;
}

void system_settings_status_views_free(SystemSettings* app, SystemSettingsStatusViews* views) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    status_view_free(views->front);
    status_view_free(views->back);
    gui_unlock(gui);
    *views = {};
}

// The location is popped whatever the search returns, so a scene that leaves through here must not
// pop it again in its exit.
bool system_settings_back_to_power_menu(SystemSettings* app) {
    app_shell_pop_location(app->shell);
    return scene_manager_search_and_switch_to_previous_scene(app_shell_get_scene_manager(app->shell), SceneIdPowerMenu);
}

// The app is the callback's context, and both calls reach the hub through app->power: unsubscribe
// while the power record is open and before the shell or the app is freed.
TekoPubSubSubscription* system_settings_usb_subscribe(SystemSettings* app) {
    return teko_pubsub_subscribe(power_get_pubsub(app->power), power_event_callback, app);
}

void system_settings_usb_unsubscribe(SystemSettings* app, TekoPubSubSubscription* subscription) {
    teko_pubsub_unsubscribe(power_get_pubsub(app->power), subscription);
}

// Voltages and currents are divided by 1000 for display: a voltage_battery of 3987 prints as
// 3.99V. The state reads Discharging whenever is_charging is false. Text longer than the buffer is
// cut at size, the closing null included.
void system_settings_power_text(char* out, size_t size, const PowerInfo* info, float battery_celsius) {
    snprintf(out, size,
             "#888888 Battery level:# %u%%\n"
             "#888888 State:# %s\n"
             "#888888 Battery volt:# %.2fV\n"
             "#888888 Battery curr:# %.2fA\n"
             "#888888 Battery temp:# %.1fC\n"
             "#888888 USB volt:# %.2fV\n"
             "#888888 USB current:# %.2fA",
             unsigned(info->charge), info->is_charging ? "Charging" : "Discharging",
             double(info->voltage_battery) / 1000.0, double(info->current_battery) / 1000.0, double(battery_celsius),
             double(info->voltage_usb) / 1000.0, double(info->current_usb) / 1000.0);
}

int32_t system_settings_entry(void* argument) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        settings_app_descriptor_set(descriptor, "System",
                                    "/ext/apps_assets/system_settings/images/system_settings_front_8x8.image",
                                    "/ext/apps_assets/system_settings/images/system_settings_back_11x11.image");
        return 0;
    }
    auto* app = static_cast<SystemSettings*>(calloc(1, sizeof(SystemSettings)));
    teko_check(app);
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app->power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    app_shell_show(app->shell);
    // Comes after app_shell_show, because the scenes put their widgets in windows that exist only
    // from then on.
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), SceneIdMain);
    app_shell_run(app->shell);
    // Frees the scene manager and the windows while app->power is still open; the record, the
    // shell and the app follow.
    app_shell_hide(app->shell);
    teko_record_close(RECORD_POWER);
    app_shell_free(app->shell);
    free(app);
    return 0;
}

} // extern "C"
