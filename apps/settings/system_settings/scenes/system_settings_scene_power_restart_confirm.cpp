/*
 * Asks before restarting the device. The dialogs' answer comes as a custom event: confirming opens
 * the scene that announces the restart and carries it out, while cancelling and Back both lead to
 * the power menu.
 */
#include "../system_settings_i.h"

namespace {

SystemSettingsDialogs* data_of(SystemSettings* app) {
    return reinterpret_cast<SystemSettingsDialogs*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdPowerRestartConfirm));
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    *data_of(app) =
        system_settings_dialogs_alloc(app, "Restart device?", "Restart device?", "Restart", 0xFFFFFF, 0xED0018);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) return system_settings_back_to_power_menu(app);
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case SystemSettingsEventConfirm:
        // Nothing is rebooted here. The next scene starts a one-shot timer of 2500 ms, and its
        // callback does the reboot.
        scene_manager_next_scene(app_shell_get_scene_manager(app->shell), SceneIdPowerRestart);
        return true;
    case SystemSettingsEventCancel:
        return system_settings_back_to_power_menu(app);
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    // Runs on each way out, also after confirming, so the dialogs are gone before the restart
    // happens.
    system_settings_dialogs_free(app, data_of(app));
}

} // namespace

extern "C" const Scene system_settings_scene_power_restart_confirm = {on_enter, on_exit, on_event,
                                                                      sizeof(SystemSettingsDialogs)};
