// The plan of an Interval run for 2.25 s before its first work interval; Start or Ok skips it.

#include "../vorn_app_i.h"
#include "vorn_scene_run.h"

#include "overview_label.h"

#include <anim_player.h>

#include <core/check.h>

namespace {

constexpr const char* kBackgroundPath = "/ext/apps_assets/vorn/animations/overview_72x16.anim";
constexpr uint32_t kShowMs = 2250;

// Holds the two widgets and the pending timeout; all three are set on each entry, so on_exit needs
// no test for a screen that was not built.
struct VornSceneOverview {
    AnimPlayer* front_bg_anim;
    OverviewLabel* front_overview_label;
    RunLater* run_later;
};

VornSceneOverview* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneOverview*>(
        scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdOverview));
}

// Takes short presses of Start and Ok and lets other input through. Start goes to the callback
// shared by the run's scenes; both keys end up as queued events, so the scene change itself
// happens in on_event.
bool input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    if(event->type != InputTypeShort) return false;
    auto* app = static_cast<VornApp*>(context);
    if(event->key == InputKeyStart) return vorn_scene_run_start_key_callback(event, context);
    if(event->key == InputKeyOk) {
        vorn_send_custom_event_nonblocking(app, VornCustomEventOkShortPressed);
        return true;
    }
    return false;
}

// Called through the app's event loop when the time is up. It can therefore change scenes
// directly, without queuing a custom event first.
void shown(void* context) {
    auto* app = static_cast<VornApp*>(context);
    vorn_prepare_transition(app, VornTransitionTypeAutomatic);
    scene_manager_next_scene(app->scene_manager, VornAppSceneIdTimer);
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneOverview* scene = data_of(app);
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    // The profile can change from outside between the Start scene's read and this one; a run that is no longer
    // Interval has no plan to show, so it goes on to the timer at once instead of stopping the device.
    const bool is_interval = preset.timer_config.mode == VornTimerModeInterval;
    // Cleared so that the label below gets 0 and 0 and not values left from another mode.
    if(!is_interval) preset.timer_config.interval = {};

    vorn_scene_run_add_input_callback(app, input_callback);
    gui_lock(app->gui);
    scene->front_bg_anim = anim_player_alloc(app->front_window);
    anim_player_set_source(scene->front_bg_anim, kBackgroundPath);
    scene->front_overview_label = overview_label_alloc(app->front_window);
    // Milliseconds become whole minutes, rounded down: 1500000 gives 25, and 90000 gives 1.
    overview_label_set_intervals(scene->front_overview_label, preset.timer_config.interval.work_time_ms / 60000,
                                 preset.timer_config.interval.rest_time_ms / 60000);
    gui_unlock(app->gui);

    // Even with a delay of 0 the change of scene goes through the event loop, so the scene manager
    // is not asked to move on while it is still entering this scene.
    scene->run_later = run_later(app->event_loop, shown, app, is_interval ? kShowMs : 0);
    // A screen that is left at once gets no transition of its own; shown prepares the one that
    // leads to the timer.
    if(is_interval) vorn_start_transition(app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    // Only the transition is chosen here. Returning false leaves the step back to the scene
    // manager.
    if(event->type == SceneManagerEventTypeBack) {
        vorn_prepare_transition(app, VornTransitionTypeDefault);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    // Both keys cut the wait short and go where shown would go, but with the Skip transition in
    // place of the Automatic one.
    case VornCustomEventStartShortPressed:
    case VornCustomEventOkShortPressed:
        vorn_prepare_transition(app, VornTransitionTypeSkip);
        scene_manager_next_scene(app->scene_manager, VornAppSceneIdTimer);
        break;
    case VornCustomEventReturnToStart:
        vorn_prepare_transition(app, VornTransitionTypeAutomatic);
        // A Start scene is required below this one, so failing to find it is fatal here, where the
        // Finish scene would end the app.
        teko_check(vorn_return_to_start_scene(app), "No Start scene to return to");
        break;
    default:
        break;
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneOverview* scene = data_of(app);
    // The timeout is cancelled before anything is freed; if it fired after the scene was left by a
    // key, it would push a second Timer scene.
    run_later_cancel(scene->run_later);
    scene->run_later = nullptr;
    vorn_scene_run_remove_input_callback(app, input_callback);
    gui_lock(app->gui);
    anim_player_free(scene->front_bg_anim);
    overview_label_free(scene->front_overview_label);
    gui_unlock(app->gui);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_overview = {on_enter, on_exit, on_event, sizeof(VornSceneOverview)};

} // extern "C"
