#include "settings_menu_i.h"

#include <core/check.h>

#include <cstdlib>
#include <cstring>

namespace {

const AppShellConfig kShellConfig = {
    .scenes = settings_menu_scenes,
    .scene_count = SettingsMenuSceneIdMax,
    .input_queue_depth = 8,
    .event_queue_depth = 8,
    .header_image = APP_SHELL_SETTINGS_HEADER_IMAGE,
    .header_text = "SETTINGS",
    .location = nullptr,
    .bar_height = 16,
    .bar_padding_left = 1,
    .bar_padding_right = 0,
    .bar_padding_top = 0,
    .bar_padding_bottom = 2,
    .column_spacing = 0,
    .bar_hidden = true,
    .own_signal_handler = true,
    .about_to_exit_event = SettingsMenuEventAboutToExit,
    .notice_events = nullptr,
    .notice_count = 0,
    .hold_displays = true,
};

SettingsApp* settings_menu_alloc(const char* argument) {
    auto* app = static_cast<SettingsApp*>(calloc(1, sizeof(SettingsApp)));
    teko_check(app);
    if(argument) {
        app->launching_subapp = strdup(argument);
        teko_check(app->launching_subapp);
    }
    app->shell = app_shell_alloc(&kShellConfig, app);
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
