#include "../account_settings_i.h"

#include <app_shell_submenus.h>

namespace {

AppShellSubmenus* data_of(AccountSettings* app) {
    return reinterpret_cast<AppShellSubmenus*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AccountSceneNotLinkedMenu));
}

// GUI thread.
void item_callback(uint32_t index, void* context) {
    app_shell_send_event(static_cast<AccountSettings*>(context)->shell, index);
}

void on_enter(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    AppShellSubmenus* menus = data_of(app);
    *menus = app_shell_submenus_alloc(app->shell);
    app_shell_submenus_add_item(app->shell, menus, "Get pairing code", nullptr, AppEventSceneEventsStart, item_callback,
                                app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        account_settings_leave(app);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    switch(event->event) {
    case AppEventSceneEventsStart:
        if(account_model_is_linked(app->model)) {
            scene_manager_replace_current_scene(scenes, AccountSceneLinkedInfo);
        } else if(account_model_get_state(app->model) == AccountModelStateNotConnected) {
            scene_manager_replace_current_scene(scenes, AccountSceneConnecting);
        } else {
            scene_manager_next_scene(scenes, AccountSceneLinkPin);
        }
        return true;
    case AppEventAccountLinkDone:
        scene_manager_replace_current_scene(scenes, AccountSceneConnecting);
        return true;
    case AppEventWifiDisconnected:
        account_settings_open_wifi(app);
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    app_shell_submenus_free(app->shell, data_of(app));
}

} // namespace

extern "C" const Scene account_scene_not_linked_menu = {on_enter, on_exit, on_event, sizeof(AppShellSubmenus)};
