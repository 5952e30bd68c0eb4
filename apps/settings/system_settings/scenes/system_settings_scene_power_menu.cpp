/*
 * Menu with the rows for shutting down, restarting and the readings. A click travels as a custom
 * event carrying the row's index, and on_event stores it, pushes the matching location and opens
 * the next scene. The stored row lies in the app and not in the scene's data, because the views
 * are freed on leaving and built anew on return, when on_enter selects that row again.
 */
#include "../system_settings_i.h"

#include <app_shell_submenus.h>

namespace {

AppShellSubmenus* data_of(SystemSettings* app) {
    return reinterpret_cast<AppShellSubmenus*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdPowerMenu));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<SystemSettings*>(context)->shell, index);
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    AppShellSubmenus* menus = data_of(app);
    *menus = app_shell_submenus_alloc(app->shell);
    app_shell_submenus_add_item(app->shell, menus, "Shut down", nullptr, PowerItemShutDown, item_callback, app);
    app_shell_submenus_add_item(app->shell, menus, "Restart device", nullptr, PowerItemRestart, item_callback, app);
    app_shell_submenus_add_item(app->shell, menus, "Info", nullptr, PowerItemInfo, item_callback, app);
    app_shell_submenus_select(app->shell, menus, app->power_index);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    if(event->type == SceneManagerEventTypeBack) {
        // Takes back the "POWER" that the main scene pushed on the way here.
        app_shell_pop_location(app->shell);
        // The next visit starts on "Shut down".
        app->power_index = PowerItemShutDown;
        return scene_manager_previous_scene(scenes);
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case PowerItemShutDown:
        app->power_index = event->event;
        app_shell_push_location(app->shell, "SHUT DOWN");
        // The cable is checked at the moment of the choice: plugged in leads to the hint,
        // otherwise the question comes. Both scenes check again when they are entered and swap
        // with each other if the state has changed, so a cable moved just after this line is still
        // noticed.
        scene_manager_next_scene(scenes, power_is_usb_connected(app->power) ? SceneIdPowerUnplugUsb
                                                                            : SceneIdPowerShutDownConfirm);
        return true;
    case PowerItemRestart:
        app->power_index = event->event;
        app_shell_push_location(app->shell, "RESTART");
        // Unlike shutting down, a restart does not depend on the USB cable.
        scene_manager_next_scene(scenes, SceneIdPowerRestartConfirm);
        return true;
    case PowerItemInfo:
        app->power_index = event->event;
        app_shell_push_location(app->shell, "INFO");
        scene_manager_next_scene(scenes, SceneIdPowerInfo);
        return true;
    default:
        // Numbers that are not a row of this menu are left unhandled, with the stored row and the
        // location untouched.
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    app_shell_submenus_free(app->shell, data_of(app));
}

} // namespace

extern "C" const Scene system_settings_scene_power_menu = {on_enter, on_exit, on_event, sizeof(AppShellSubmenus)};
