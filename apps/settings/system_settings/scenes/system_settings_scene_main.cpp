/*
 * Top menu of the app, with the single row "Power". A click sends the row's index from the GUI
 * thread to the app as a custom event, and on_event opens the power menu for it. The chosen row is
 * kept in the app, since the scene's own data holds just the views made in on_enter and freed in
 * on_exit.
 */
#include "../system_settings_i.h"

#include <app_shell_submenus.h>

namespace {

AppShellSubmenus* data_of(SystemSettings* app) {
    // The scene manager's block is sized by the sizeof in the Scene at the end, so the type there
    // and in this cast must stay the same.
    return reinterpret_cast<AppShellSubmenus*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdMain));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<SystemSettings*>(context)->shell, index);
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    AppShellSubmenus* menus = data_of(app);
    *menus = app_shell_submenus_alloc(app->shell);
    app_shell_submenus_add_item(app->shell, menus, "Power", nullptr, MainItemPower, item_callback, app);
    app_shell_submenus_select(app->shell, menus, app->main_index);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        // Not handled: the scene manager leaves at once and the screen empties until the menu comes.
        app_shell_leave_to_settings_menu(app->shell, SYSTEM_SETTINGS_APPID);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom || event->event != MainItemPower) return false;
    app->main_index = event->event;
    // Undone by the power menu when it is left with Back.
    app_shell_push_location(app->shell, "POWER");
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), SceneIdPowerMenu);
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    app_shell_submenus_free(app->shell, data_of(app));
}

} // namespace

extern "C" const Scene system_settings_scene_main = {on_enter, on_exit, on_event, sizeof(AppShellSubmenus)};
