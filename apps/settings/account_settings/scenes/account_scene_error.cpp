// No PIN came, or the cloud link refused to ask for one: Ok or Start opens the Wi-Fi settings, Back the menu.

#include "../account_settings_i.h"

namespace {

AccountStatusViews* data_of(AccountSettings* app) {
    return reinterpret_cast<AccountStatusViews*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AccountSceneError));
}

void on_enter(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    account_settings_add_confirm_keys(app);
    *data_of(app) =
        account_status_views_alloc(app, "/ext/apps_assets/shared/images/error_front_8x8.image",
                                   "/ext/apps_assets/shared/images/error_back_11x11.image", false, "Cannot connect");
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        account_settings_leave(app);
        return true;
    }
    if(event->type == SceneManagerEventTypeCustom && event->event == AppEventSceneEventsStart) {
        account_settings_open_wifi(app);
        return true;
    }
    // A late PIN and the rest are ignored here.
    return event->type == SceneManagerEventTypeCustom;
}

void on_exit(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    account_settings_remove_confirm_keys(app);
    account_status_views_free(app, data_of(app));
}

} // namespace

extern "C" const Scene account_scene_error = {on_enter, on_exit, on_event, sizeof(AccountStatusViews)};
