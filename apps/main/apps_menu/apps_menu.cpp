#include "apps_menu_i.h"

#include <js_app_launcher.h>

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <cstring>

#define TAG APPS_MENU_TAG

namespace {

const SceneArray kScenes[AppsMenuSceneCount] = {
    &apps_menu_scene_start,
    &apps_menu_scene_main,
    &apps_menu_scene_empty,
};

JsAppLauncherStartMode launcher_mode(AppsMenuMode mode) {
    switch(mode) {
    case AppsMenuModeShowMenu:
        return JsAppLauncherStartModeShowMenu;
    case AppsMenuModeResume:
        return JsAppLauncherStartModeResume;
    default:
        teko_crash("apps menu mode");
    }
}

AppShellConfig shell_config() {
    AppShellConfig config = {};
    config.scenes = kScenes;
    config.scene_count = AppsMenuSceneCount;
    config.input_queue_depth = 8;
    config.event_queue_depth = 8;
    config.header_image = "/ext/apps_assets/shared/images/apps_menu_back_12x12.image";
    config.header_text = "APPS";
    config.bar_height = 14;
    config.bar_padding_left = 1;
    config.column_spacing = 2;
    config.bar_hidden = true;
    config.own_signal_handler = true;
    config.about_to_exit_event = AppsMenuCustomEventAboutToExit;
    return config;
}

// Null when the launcher took the screen over in place of the menu.
AppsMenu* apps_menu_alloc() {
    AppsMenuMode mode = apps_menu_take_mode();
    AppsMenuSettings settings;
    apps_menu_settings_load(&settings);
    // An app remembered from before this run of the system is not resumed: it may be the one that took the
    // system down.
    if(mode == AppsMenuModeResume && settings.active_application[0] && !apps_menu_is_resumable()) {
        TEKO_LOG_I(TAG, "Not resuming %s after a restart", settings.active_application);
        mode = AppsMenuModeShowMenu;
    }
    if(mode == AppsMenuModeShowMenu) {
        settings.active_application[0] = '\0';
        apps_menu_settings_save(&settings);
    } else if(settings.active_application[0]) {
        const JsAppLauncherStatus status = js_app_launcher_start(settings.active_application, launcher_mode(mode));
        if(status == JsAppLauncherStatusOk) return nullptr;
        TEKO_LOG_W(TAG, "Cannot resume %s: %d", settings.active_application, static_cast<int>(status));
    }

    auto* app = static_cast<AppsMenu*>(calloc(1, sizeof(AppsMenu)));
    teko_check(app);
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app->settings = settings;
    app_shell_show(app->shell);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    if(mode == AppsMenuModeShowMenu) {
        const uint32_t both[] = {AppsMenuSceneStart, AppsMenuSceneMain};
        scene_manager_next_scenes(scenes, both, 2);
    } else {
        scene_manager_next_scene(scenes, AppsMenuSceneStart);
    }
    return app;
}

void apps_menu_free(AppsMenu* app) {
    app_shell_hide(app->shell);
    app_shell_free(app->shell);
    free(app);
}

} // namespace

extern "C" int32_t apps_menu_app(void*) {
    AppsMenu* app = apps_menu_alloc();
    if(!app) return 0;
    app_shell_run(app->shell);
    apps_menu_free(app);
    return 0;
}
