#include "../apps_menu_i.h"

namespace {

const AppShellTitleSceneParams kParams = {
    .title = "APPS",
    .front_icon_animation = "/ext/apps_assets/apps_menu/animations/apps_menu_front_13x13.anim",
    .back_icon = "/ext/apps_assets/apps_menu/images/apps_menu_back_18x18.image",
    .open_event = AppsMenuCustomEventLaunchMain,
    .about_to_exit_event = AppsMenuCustomEventAboutToExit,
};

AppShellTitleScene* data_of(AppsMenu* app) {
    return reinterpret_cast<AppShellTitleScene*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AppsMenuSceneStart));
}

void on_enter(void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    app_shell_title_scene_enter(data_of(app), app->shell, &kParams);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    if(event->type == SceneManagerEventTypeCustom && event->event == AppsMenuCustomEventLaunchMain) {
        scene_manager_next_scene(app_shell_get_scene_manager(app->shell), AppsMenuSceneMain);
        return true;
    }
    return app_shell_title_scene_event(data_of(app), event);
}

void on_exit(void* context) {
    app_shell_title_scene_exit(data_of(static_cast<AppsMenu*>(context)));
}

} // namespace

const Scene apps_menu_scene_start = {on_enter, on_exit, on_event, sizeof(AppShellTitleScene)};
