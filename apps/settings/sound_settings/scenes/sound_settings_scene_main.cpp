// The volume on a slider on each display. The front slider reports each step; the scene keeps the latest value
// and applies it on the app thread, so no step waits on the audio service and none is lost when steps come
// faster than the service answers: steps made before the app thread comes round are applied as the last one.

#include "../sound_settings_i.h"

#include <audio.h>
#include <gui.h>
#include <input.h>

#include <atomic>

namespace {

struct LevelImage {
    int32_t level;
    const char* path;
};

// The first whose level the value reaches shows: the full speaker only at 100, the muted one only at 0.
constexpr LevelImage kFrontImages[] = {
    {100, "/ext/apps_assets/sound_settings/images/speaker_front_100_8x8.image"},
    {1, "/ext/apps_assets/sound_settings/images/speaker_front_50_8x8.image"},
    {0, "/ext/apps_assets/sound_settings/images/speaker_front_mute_8x8.image"},
};
constexpr LevelImage kBackImages[] = {
    {100, "/ext/apps_assets/sound_settings/images/speaker_back_100_11x11.image"},
    {1, "/ext/apps_assets/sound_settings/images/speaker_back_50_11x11.image"},
    {0, "/ext/apps_assets/sound_settings/images/speaker_back_mute_11x11.image"},
};

struct SoundSettingsSceneMain {
    SliderView* front_slider;
    SliderView* back_slider;
    std::atomic<uint8_t> volume;
    // A step of the user's not yet applied: the service's news until then is older than the slider.
    std::atomic<bool> user_pending;
};

SoundSettingsSceneMain* data_of(SoundSettings* app) {
    return reinterpret_cast<SoundSettingsSceneMain*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), 0));
}

// GUI thread.
void slider_callback(int32_t value, void* context) {
    auto* app = static_cast<SoundSettings*>(context);
    // The slider lives only while the scene does: its data is at hand without asking the scene manager, which
    // belongs to the app thread.
    auto* scene = static_cast<SoundSettingsSceneMain*>(app->scene);
    scene->volume.store(uint8_t(value), std::memory_order_release);
    scene->user_pending.store(true, std::memory_order_release);
    app_shell_send_notice(app->shell, SoundSettingsEventVolumeChanged);
}

// GUI thread: Ok and Start leave as Back does.
bool input_callback(const InputEvent* event, void* context) {
    if(event->type != InputTypeShort || (event->key != InputKeyOk && event->key != InputKeyStart)) return false;
    app_shell_send_event(static_cast<SoundSettings*>(context)->shell, SoundSettingsEventBackPressed);
    return true;
}

// The audio service's thread.
void model_callback(void* context) {
    app_shell_send_notice(static_cast<SoundSettings*>(context)->shell, SoundSettingsEventVolumeChangedExternally);
}

template <size_t N> SliderView* make_slider(Widget* parent, uint8_t volume, const LevelImage (&images)[N]) {
    SliderView* slider = slider_view_alloc(parent);
    slider_view_set_range(slider, 0, 100);
    slider_view_set_step(slider, 5);
    slider_view_set_value(slider, volume);
    slider_view_set_suffix(slider, "%");
    for(const LevelImage& image : images) slider_view_add_level_image(slider, image.level, image.path);
    return slider;
}

void on_enter(void* context) {
    auto* app = static_cast<SoundSettings*>(context);
    SoundSettingsSceneMain* scene = data_of(app);
    app->scene = scene;
    const uint8_t volume = volume_model_get(app->model);
    scene->volume.store(volume, std::memory_order_release);
    scene->user_pending.store(false, std::memory_order_release);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdMain), input_callback, app);
    scene->front_slider = make_slider(app_shell_get_front_scene_window(app->shell), volume, kFrontImages);
    slider_view_set_bar_gradient(scene->front_slider, Color{36, 66, 16, 255}, Color{74, 163, 22, 255});
    slider_view_set_callback(scene->front_slider, slider_callback, app);
    scene->back_slider = make_slider(app_shell_get_back_scene_window(app->shell), volume, kBackImages);
    gui_unlock(gui);
    volume_model_set_callback(app->model, model_callback, app);
}

void apply_user_volume(SoundSettings* app, SoundSettingsSceneMain* scene) {
    scene->user_pending.store(false, std::memory_order_release);
    volume_model_set(app->model, scene->volume.load(std::memory_order_acquire));
    audio_play_file(app->audio, SOUND_SETTINGS_CHANGE_SOUND);
}

void follow_service(SoundSettings* app, SoundSettingsSceneMain* scene) {
    if(scene->user_pending.load(std::memory_order_acquire)) return;
    const uint8_t volume = volume_model_get(app->model);
    // The echo of the app's own step.
    if(volume == scene->volume.load(std::memory_order_acquire)) return;
    scene->volume.store(volume, std::memory_order_release);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    slider_view_set_value(scene->front_slider, volume);
    slider_view_set_value(scene->back_slider, volume);
    gui_unlock(gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<SoundSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        app_shell_leave_to_settings_menu(app->shell, SOUND_SETTINGS_APPID);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case SoundSettingsEventVolumeChanged:
        apply_user_volume(app, data_of(app));
        return true;
    case SoundSettingsEventVolumeChangedExternally:
        follow_service(app, data_of(app));
        return true;
    case SoundSettingsEventBackPressed:
        app_shell_back(app->shell);
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<SoundSettings*>(context);
    SoundSettingsSceneMain* scene = data_of(app);
    volume_model_set_callback(app->model, nullptr, nullptr);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    gui_layer_remove_input_callback(gui_get_layer(gui, GuiLayerIdMain), input_callback);
    slider_view_free(scene->front_slider);
    slider_view_free(scene->back_slider);
    gui_unlock(gui);
    scene->front_slider = nullptr;
    scene->back_slider = nullptr;
    app->scene = nullptr;
}

} // namespace

extern "C" const Scene sound_settings_scene_main = {on_enter, on_exit, on_event, sizeof(SoundSettingsSceneMain)};
