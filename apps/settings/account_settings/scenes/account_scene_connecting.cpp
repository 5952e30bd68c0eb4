#include "../account_settings_i.h"

namespace {

AccountStatusViews* data_of(AccountSettings* app) {
    return reinterpret_cast<AccountStatusViews*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AccountSceneConnecting));
}

void on_enter(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    *data_of(app) =
        account_status_views_alloc(app, "/ext/apps_assets/shared/animations/spinner_front_8x8.anim",
                                   "/ext/apps_assets/shared/animations/spinner_back_16x16.anim", true, "Connecting...");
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
    case AppEventAccountStateChange:
        switch(account_model_get_state(app->model)) {
        case AccountModelStateConnectedNotLinked:
            scene_manager_replace_current_scene(scenes, AccountSceneNotLinkedMenu);
            break;
        case AccountModelStateConnectedLinked:
            scene_manager_replace_current_scene(scenes, AccountSceneLinkedInfo);
            break;
        default:
            break;
        }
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
    account_status_views_free(app, data_of(app));
}

} // namespace

extern "C" const Scene account_scene_connecting = {on_enter, on_exit, on_event, sizeof(AccountStatusViews)};
