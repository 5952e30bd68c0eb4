#include "brightness_settings_app_i.h"

#include <settings_helpers/app_desc.h>

#include <core/check.h>

#include <cstdlib>

namespace {

const SceneArray kScenes[] = {&brightness_settings_scene_main};

// Each is read again from the scene's copy or the service when it comes, so posts before then make one.
const uint32_t kNotices[] = {BrightnessSettingsEventModeChanged, BrightnessSettingsEventLevelChanged,
                             BrightnessSettingsEventChangedElsewhere};

AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(kScenes, 1);
    config.header_text = "SETTINGS";
    config.location = "BRIGHTNESS";
    config.about_to_exit_event = BrightnessSettingsEventAboutToExit;
    config.notice_events = kNotices;
    config.notice_count = sizeof(kNotices) / sizeof(kNotices[0]);
    return config;
}

} // namespace

extern "C" int32_t brightness_settings_entry(void* argument) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        settings_app_descriptor_set(descriptor, "Brightness",
                                    "/ext/apps_assets/brightness_settings/images/sun_front_8x8.image",
                                    "/ext/apps_assets/brightness_settings/images/sun_back_11x11.image");
        BrightnessModel* model = brightness_model_alloc();
        brightness_model_format(model, descriptor->menu_extra);
        brightness_model_free(model);
        return 0;
    }
    auto* app = static_cast<BrightnessSettingsApp*>(calloc(1, sizeof(BrightnessSettingsApp)));
    teko_check(app);
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app->model = brightness_model_alloc();
    app_shell_show(app->shell);
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), 0);
    app_shell_run(app->shell);
    app_shell_hide(app->shell);
    brightness_model_free(app->model);
    app_shell_free(app->shell);
    free(app);
    return 0;
}
