#include "settings_menu_i.h"

#include <core/check.h>

#include <cstdlib>
#include <cstring>

namespace {

AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(settings_menu_scenes, SettingsMenuSceneIdMax);
    config.header_text = "SETTINGS";
    config.bar_hidden = true;
    config.about_to_exit_event = SettingsMenuEventAboutToExit;
    return config;
}

SettingsApp* settings_menu_alloc(const char* argument) {
    auto* app = static_cast<SettingsApp*>(calloc(1, sizeof(SettingsApp)));
    teko_check(app);
    if(argument) {
        app->launching_subapp = strdup(argument);
        teko_check(app->launching_subapp);
    }
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app_shell_show(app->shell);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    if(app->launching_subapp) {
        const uint32_t both[] = {SettingsMenuSceneIdStart, SettingsMenuSceneIdMain};
        scene_manager_next_scenes(scenes, both, 2);
    } else {
        scene_manager_next_scene(scenes, SettingsMenuSceneIdStart);
    }
    return app;
}

void settings_menu_free(SettingsApp* app) {
    app_shell_hide(app->shell);
    app_shell_free(app->shell);
    free(app->launching_subapp);
    free(app);
}

} // namespace

extern "C" {

const SceneArray settings_menu_scenes[SettingsMenuSceneIdMax] = {
    &settings_menu_scene_start,
    &settings_menu_scene_main,
};

int32_t settings_app(void* argument) {
    SettingsApp* app = settings_menu_alloc(static_cast<const char*>(argument));
    app_shell_run(app->shell);
    settings_menu_free(app);
    return 0;
}

} // extern "C"
