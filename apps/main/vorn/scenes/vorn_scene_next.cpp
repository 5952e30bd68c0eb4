// Waits for Start before the next interval of a series that does not start by itself.

#include "../vorn_app_i.h"
#include "vorn_scene_run.h"

#include "progress_view.h"
#include "prompt_overlay.h"

#include <anim_player.h>
#include <flex_box.h>
#include <label.h>

#include <core/check.h>

namespace {

// What differs between waiting for work and waiting for rest: the arrow's animation, the word
// after it and the colour of that word.
typedef struct {
    const char* arrow_anim_path;
    const char* label_text;
    Color label_color;
} VornSceneNextPreset;

// Indexed by the state waiting to start, less one (Work, Rest); Color is {b, g, r, a}.
const VornSceneNextPreset vorn_scene_next_presets[2] = {
    {"/ext/apps_assets/vorn/animations/arrow_red_5x5.anim", "VORN", {74, 60, 255, 255}},
    {"/ext/apps_assets/vorn/animations/arrow_green_5x5.anim", "REST", {116, 233, 10, 255}},
};

// front_flex doubles as the sign that on_enter finished its work; while it is null, on_exit has
// nothing to undo.
struct VornSceneNext {
    PromptOverlay* front_prompt;
    FlexBox* front_flex;
    ProgressView* front_progress_view;
    VornTimerState timer_state;
};

VornSceneNext* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneNext*>(scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdNext));
}

// Only Work and Rest can wait to start. Idle would crash here, which is why on_enter lets the
// helper filter it out before asking for a preset.
const VornSceneNextPreset* preset_of(VornTimerState state) {
    switch(state) {
    case VornTimerStateWork:
        return &vorn_scene_next_presets[0];
    case VornTimerStateRest:
        return &vorn_scene_next_presets[1];
    default:
        teko_crash("Invalid VornTimerState value");
    }
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneNext* scene = data_of(app);
    VornTimerRunInfo info;
    // Idle is refused (false), unlike in the Progress and Ending scenes: with no interval waiting
    // there is nothing for Start to begin.
    if(!vorn_scene_run_read_interval(app, &info, false)) return;
    const VornSceneNextPreset* preset = preset_of(info.state);
    // Kept for on_event, so that the transition matches the interval named on the screen even if
    // the timer's state has changed since.
    scene->timer_state = info.state;
    vorn_scene_run_add_input_callback(app, vorn_scene_run_start_key_callback);

    gui_lock(app->gui);
    scene->front_flex = flex_box_alloc(app->front_window);
    Widget* row = flex_box_get_base(scene->front_flex);
    flex_box_set_flow(scene->front_flex, FlexBoxFlowRow);
    flex_box_set_align(scene->front_flex, FlexBoxAlignStart, FlexBoxAlignCenter);
    flex_box_set_spacing(scene->front_flex, 2);
    widget_set_align(row, AlignTopMid);
    widget_set_pos_y(row, 3);
    // The row places its children in the order they are created, giving "Start", the arrow, then
    // "VORN" or "REST". Their pointers are not kept, as on_exit deals only with the row that holds
    // them.
    Label* start = label_alloc(row);
    label_set_text(start, "Start");
    AnimPlayer* arrow = anim_player_alloc(row);
    anim_player_set_source(arrow, preset->arrow_anim_path);
    Label* what = label_alloc(row);
    label_set_text(what, preset->label_text);
    label_set_text_color(what, preset->label_color);

    scene->front_progress_view = progress_view_alloc(app->front_window);
    widget_set_align(progress_view_get_base(scene->front_progress_view), AlignBottomMid);
    // The index is that of the interval waiting to start, so one less is the interval that has
    // just ended. With the first rest waiting the index is 1, and the view gets 0, the first work
    // interval.
    progress_view_set_progress(scene->front_progress_view, info.current_interval_idx - 1,
                               info.config.interval.cycles_count, true);
    scene->front_prompt = prompt_overlay_alloc(app->front_window);
    prompt_overlay_set_animation_target(scene->front_prompt, row);
    gui_unlock(app->gui);

    vorn_start_transition(app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneNext* scene = data_of(app);
    const bool leave = event->type == SceneManagerEventTypeBack ||
                       (event->type == SceneManagerEventTypeCustom && event->event == VornCustomEventReturnToStart);
    if(leave) {
        // Leaving from here gives up the series, so the run is stopped before the scene changes.
        // The Progress scene, by contrast, leaves it paused.
        vorn_timer_stop(app->vorn_timer);
        vorn_scene_run_leave(app);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    // Start goes back to the Timer scene already on the stack and does not push a new one, so the
    // stack does not grow with each interval of a long series.
    if(event->event == VornCustomEventStartShortPressed) {
        vorn_prepare_transition(app, scene->timer_state == VornTimerStateWork ? VornTransitionTypeWork
                                                                              : VornTransitionTypeRest);
        // The Timer scene resumes the run when it enters again.
        teko_check(scene_manager_search_and_switch_to_previous_scene(app->scene_manager, VornAppSceneIdTimer),
                   "No Timer scene to go back to");
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneNext* scene = data_of(app);
    if(!scene->front_flex) return; // gave way on entering
    // Reached only when on_enter got past its check, so the callback was registered and all three
    // objects exist.
    vorn_scene_run_remove_input_callback(app, vorn_scene_run_start_key_callback);
    gui_lock(app->gui);
    // The prompt is freed before the row, which is its animation target.
    prompt_overlay_free(scene->front_prompt);
    flex_box_free(scene->front_flex);
    progress_view_free(scene->front_progress_view);
    gui_unlock(app->gui);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_next = {on_enter, on_exit, on_event, sizeof(VornSceneNext)};

} // extern "C"
