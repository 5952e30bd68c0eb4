// The run is over: "Well done!" (and, after a series, the cycles done) until Start, Back or a return to Start.

#include "../vorn_app_i.h"
#include "vorn_scene_run.h"

#include "prompt_overlay.h"
#include "summary_label.h"

#include <anim_player.h>

namespace {

constexpr const char* kConfettiPath = "/ext/apps_assets/vorn/animations/finished_confetti_72x16.anim";
constexpr const char* kSoundCompleted = "/ext/apps_assets/vorn/sounds/session_completed.snd";

struct VornSceneFinish {
    AnimPlayer* front_anim;
    SummaryLabel* front_summary;
    PromptOverlay* front_prompt;
};

VornSceneFinish* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneFinish*>(scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdFinish));
}

// GUI thread, GUI lock held.
void prompt_callback(void* context) {
    // The context is the summary label itself, not the app, so this needs no scene data on the GUI
    // thread.
    summary_label_switch_display(static_cast<SummaryLabel*>(context));
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneFinish* scene = data_of(app);
    VornTimerRunInfo info;
    // Read directly and not through vorn_scene_run_read_interval: this screen also serves runs
    // that are not Interval, and an idle state is no reason to give way.
    vorn_timer_get_run_info(app->vorn_timer, &info);
    vorn_scene_run_add_input_callback(app, vorn_scene_run_start_key_callback);

    gui_lock(app->gui);
    scene->front_anim = anim_player_alloc(app->front_window);
    anim_player_set_source(scene->front_anim, kConfettiPath);
    scene->front_summary = summary_label_alloc(app->front_window);
    Widget* label = summary_label_get_base(scene->front_summary);
    widget_set_align(label, AlignTopMid);
    widget_set_pos_y(label, 4);
    scene->front_prompt = prompt_overlay_alloc(app->front_window);
    // The prompt moves the label, so the label has to exist before it and must outlive it.
    prompt_overlay_set_animation_target(scene->front_prompt, label);
    // Only a series has cycles to show. In other modes the label gets no count and the prompt no
    // callback, so the label is not switched.
    if(info.config.mode == VornTimerModeInterval) {
        summary_label_set_cycles_count(scene->front_summary, info.config.interval.cycles_count);
        prompt_overlay_set_callback(scene->front_prompt, prompt_callback, scene->front_summary);
    }
    gui_unlock(app->gui);

    // Called after the lock is released, so that the GUI thread does not wait for the audio call.
    audio_play_file(app->audio, kSoundCompleted);
    vorn_start_transition(app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    // Back, Start and a return to Start all end the screen in the same way.
    const bool leave =
        event->type == SceneManagerEventTypeBack ||
        (event->type == SceneManagerEventTypeCustom &&
         (event->event == VornCustomEventStartShortPressed || event->event == VornCustomEventReturnToStart));
    if(leave) {
        vorn_prepare_transition(app, VornTransitionTypeDefault);
        // The idle state once more, for a series that ended by itself.
        vorn_timer_finalize(app->vorn_timer);
        // Without a Start scene to go back to, the app itself ends.
        if(!vorn_return_to_start_scene(app)) vorn_exit(app);
    }
    // Custom events that nobody acted on are consumed as well; other event types are passed on,
    // except Back, which was handled above.
    return event->type == SceneManagerEventTypeCustom || leave;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneFinish* scene = data_of(app);
    // No test for an early return is needed, since on_enter builds the whole screen each time.
    vorn_scene_run_remove_input_callback(app, vorn_scene_run_start_key_callback);
    gui_lock(app->gui);
    // The prompt goes first: it refers to the label as its animation target and, after a series,
    // to the summary as its callback context.
    prompt_overlay_free(scene->front_prompt);
    summary_label_free(scene->front_summary);
    anim_player_free(scene->front_anim);
    gui_unlock(app->gui);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_finish = {on_enter, on_exit, on_event, sizeof(VornSceneFinish)};

} // extern "C"
