#include "../settings_menu_i.h"

namespace {

const AppShellTitleSceneParams kParams = {
    .title = "SETTINGS",
    .front_icon_animation = "/ext/apps_assets/settings/animations/settings_front_13x13.anim",
    .back_icon = "/ext/apps_assets/settings/images/settings_back_18x18.image",
    .open_event = SettingsMenuEventStartOrOkClicked,
    .about_to_exit_event = SettingsMenuEventAboutToExit,
};

AppShellTitleScene* data_of(SettingsApp* app) {
    return reinterpret_cast<AppShellTitleScene*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SettingsMenuSceneIdStart));
}

void on_enter(void* context) {
    auto* app = static_cast<SettingsApp*>(context);
    app_shell_title_scene_enter(data_of(app), app->shell, &kParams);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SettingsApp*>(context);
    if(event->type == SceneManagerEventTypeCustom && event->event == SettingsMenuEventStartOrOkClicked) {
        scene_manager_next_scene(app_shell_get_scene_manager(app->shell), SettingsMenuSceneIdMain);
        return true;
    }
    return app_shell_title_scene_event(data_of(app), event);
}

void on_exit(void* context) {
    app_shell_title_scene_exit(data_of(static_cast<SettingsApp*>(context)));
}

} // namespace

extern "C" const Scene settings_menu_scene_start = {on_enter, on_exit, on_event, sizeof(AppShellTitleScene)};
