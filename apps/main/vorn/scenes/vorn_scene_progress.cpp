// Between two intervals that do not start by themselves: how far the series has come, for 2 s.

#include "../vorn_app_i.h"
#include "vorn_scene_run.h"

#include "progress_counter.h"
#include "progress_view.h"

#include <core/check.h>

namespace {

constexpr uint32_t kShowMs = 2000;

// A null front_progress_counter tells on_exit that on_enter gave way, in which case neither the
// timeout nor the input callback was set up.
struct VornSceneProgress {
    ProgressCounter* front_progress_counter;
    ProgressView* front_progress_view;
    RunLater* run_later;
};

VornSceneProgress* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneProgress*>(
        scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdProgress));
}

// The automatic way on; a Start press takes the same step to Next earlier, with the Skip
// transition.
void shown(void* context) {
    auto* app = static_cast<VornApp*>(context);
    vorn_prepare_transition(app, VornTransitionTypeAutomatic);
    scene_manager_next_scene(app->scene_manager, VornAppSceneIdNext);
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneProgress* scene = data_of(app);
    VornTimerRunInfo info;
    // Idle is let through here and counted below like a finished work interval. On false the scene
    // is already being left, so no timeout may be started.
    if(!vorn_scene_run_read_interval(app, &info, true)) return;
    const uint32_t index = info.current_interval_idx;
    const uint32_t cycles = info.config.interval.cycles_count;
    uint32_t done, total;
    // The state names what comes next, so what is counted is the opposite kind. Work intervals
    // have even indexes and rests odd ones, starting with work at 0.
    switch(info.state) {
    case VornTimerStateRest:
    case VornTimerStateIdle: // a work interval just ended
        // Counts work intervals: with the first rest waiting the index is 1, so (1 + 1) / 2 = 1 is
        // done, out of as many as there are cycles.
        done = (index + 1) / 2;
        total = cycles;
        break;
    case VornTimerStateWork: // a rest just ended
        // Counts rests: with the second work interval waiting the index is 2, so 2 / 2 = 1 is
        // done. No rest follows the last work interval, so 4 cycles have 3 rests.
        done = index / 2;
        total = cycles - 1;
        break;
    default:
        teko_crash("Invalid VornTimerState value");
    }
    vorn_scene_run_add_input_callback(app, vorn_scene_run_start_key_callback);

    gui_lock(app->gui);
    scene->front_progress_counter = progress_counter_alloc(app->front_window);
    Widget* counter = progress_counter_get_base(scene->front_progress_counter);
    widget_set_align(counter, AlignTopMid);
    widget_set_pos_y(counter, 3);
    progress_counter_set_values(scene->front_progress_counter, done, total);
    scene->front_progress_view = progress_view_alloc(app->front_window);
    Widget* view = progress_view_get_base(scene->front_progress_view);
    widget_set_align(view, AlignBottomMid);
    // The view takes the interval that has just ended, one before the current index, while the
    // counter above shows only work or only rests.
    progress_view_set_progress(scene->front_progress_view, index - 1, cycles, false);
    animate_pos_y(view, -6, 0, 300);
    gui_unlock(app->gui);

    // Started once the widgets exist, as the last step that on_exit has to undo.
    scene->run_later = run_later(app->event_loop, shown, app, kShowMs);
    vorn_start_transition(app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    // The run stays as it is: paused at the next interval, which Start on the Start scene resumes.
    if(event->type == SceneManagerEventTypeBack) {
        vorn_scene_run_leave(app);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    // The pending timeout needs no handling here, because on_exit cancels it when the scene
    // changes.
    case VornCustomEventStartShortPressed:
        vorn_prepare_transition(app, VornTransitionTypeSkip);
        scene_manager_next_scene(app->scene_manager, VornAppSceneIdNext);
        break;
    case VornCustomEventReturnToStart:
        vorn_scene_run_leave(app);
        break;
    default:
        break;
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneProgress* scene = data_of(app);
    if(!scene->front_progress_counter) return; // gave way on entering
    // Cancelled first: a timeout that outlived a Start press or Back would push the Next scene on
    // top of whatever is shown by then.
    run_later_cancel(scene->run_later);
    vorn_scene_run_remove_input_callback(app, vorn_scene_run_start_key_callback);
    // Held for both frees, so that the GUI thread cannot draw a half-removed screen.
    gui_lock(app->gui);
    progress_counter_free(scene->front_progress_counter);
    progress_view_free(scene->front_progress_view);
    gui_unlock(app->gui);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_progress = {on_enter, on_exit, on_event, sizeof(VornSceneProgress)};

} // extern "C"
