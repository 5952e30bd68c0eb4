/*
 * Entry point of an app that works in two modes. Given a descriptor, it fills in the row for the
 * settings menu, with the current volume as text, and returns at once. Otherwise it builds the
 * shell, the audio handle and the volume model, enters the first scene and stays in app_shell_run
 * until the app is left, then tears everything down.
 */
#include "sound_settings_i.h"

#include <audio.h>
#include <settings_helpers/app_desc.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdlib>

namespace {

const SceneArray kScenes[] = {&sound_settings_scene_main};

// Both are news the scene reads again when it comes: the slider's latest value, the service's volume.
const uint32_t kNotices[] = {SoundSettingsEventVolumeChanged, SoundSettingsEventVolumeChangedExternally};

AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(kScenes, 1);
    config.header_text = "SETTINGS";
    config.location = "SOUND";
    config.about_to_exit_event = SoundSettingsEventAboutToExit;
    config.notice_events = kNotices;
    // Follows the array: two uint32_t are 8 bytes, 8 / 4 = 2. The scene count passed above is a
    // plain 1 and has to be changed by hand with kScenes.
    config.notice_count = sizeof(kNotices) / sizeof(kNotices[0]);
    return config;
}

} // namespace

extern "C" int32_t sound_settings_entry(void* argument) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        settings_app_descriptor_set(descriptor, "Sound",
                                    "/ext/apps_assets/sound_settings/images/speaker_front_8x8.image",
                                    "/ext/apps_assets/sound_settings/images/speaker_back_100_11x11.image");
        // A short-lived model without a callback is enough to read the level once.
        VolumeModel* model = volume_model_alloc();
        volume_model_format(model, descriptor->menu_extra);
        volume_model_free(model);
        return 0;
    }
    auto* app = static_cast<SoundSettings*>(calloc(1, sizeof(SoundSettings)));
    teko_check(app);
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app->audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    app->model = volume_model_alloc();
    app_shell_show(app->shell);
    // Index 0 in kScenes. Entered only now, because a scene gets the app as its context and may
    // use audio and model from its first call.
    scene_manager_next_scene(app_shell_get_scene_manager(app->shell), 0);
    app_shell_run(app->shell);
    app_shell_hide(app->shell);
    volume_model_free(app->model);
    teko_record_close(RECORD_AUDIO);
    app_shell_free(app->shell);
    free(app);
    return 0;
}
