// The end of an Interval series: the cycles light up one by one, then a last animation leads to Finish.

#include "../vorn_app_i.h"
#include "vorn_scene_run.h"

#include "summary_view.h"

#include <anim_player.h>

namespace {

constexpr const char* kParticlesPath = "/ext/apps_assets/vorn/animations/ending_particles_72x16.anim";
constexpr const char* kProgressPath = "/ext/apps_assets/vorn/animations/ending_progress_72x16.anim";

// Lives in the scene manager's data block for this scene. A null front_summary means that on_enter
// gave way before it built anything, and on_exit relies on that.
struct VornSceneEndig {
    SummaryView* front_summary;
    AnimPlayer* front_anim;
    VornApp* app; // for the GUI thread's callbacks, which must not ask the scene manager
};

VornSceneEndig* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneEndig*>(scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdEnding));
}

// GUI thread.
void anim_frame_callback(AnimPlayer* player, const AnimFileFrameInfo* info, void* context) {
    if(!(info->flags & AnimFileFrameFlagFinished)) return;
    // Detached first, so that the end of the animation posts a single event.
    anim_player_set_frame_callback(player, nullptr, nullptr);
    // Not the blocking put: the app thread may be waiting for the GUI lock this thread holds.
    vorn_send_custom_event_nonblocking(static_cast<VornApp*>(context), VornCustomEventAnimationCompleted);
}

// GUI thread, GUI lock held.
void summary_completed(void* context) {
    auto* scene = static_cast<VornSceneEndig*>(context);
    // One player serves both animations: the particles started in on_enter are replaced by the
    // progress animation once the summary has lit its cycles. The frame callback is attached only
    // here, so the particles reaching their end cannot move the scene on.
    anim_player_set_source(scene->front_anim, kProgressPath);
    anim_player_set_section(scene->front_anim, AnimFilePlayFlagNone, "default");
    anim_player_set_frame_callback(scene->front_anim, anim_frame_callback, scene->app);
    // The player was created before the summary and so lies behind it; for the last animation it
    // has to come to the front.
    widget_move_to_foreground(anim_player_get_base(scene->front_anim));
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneEndig* scene = data_of(app);
    VornTimerRunInfo info;
    // Idle is accepted (true), as the run may already be over by now. On false the helper has
    // already asked for another scene or for the exit, so nothing may be built or registered here.
    if(!vorn_scene_run_read_interval(app, &info, true)) return;
    // Must be set before summary_completed is registered, which passes this pointer on to the
    // frame callback.
    scene->app = app;
    vorn_scene_run_add_input_callback(app, vorn_scene_run_start_key_callback);

    gui_lock(app->gui);
    scene->front_anim = anim_player_alloc(app->front_window);
    anim_player_set_source(scene->front_anim, kParticlesPath);
    scene->front_summary = summary_view_alloc(app->front_window);
    Widget* summary = summary_view_get_base(scene->front_summary);
    widget_set_align(summary, AlignCenter);
    summary_view_set_completed_callback(scene->front_summary, summary_completed, scene);
    summary_view_set_cycles_count(scene->front_summary, info.config.interval.cycles_count);
    animate_pos_y(summary, -6, 0, 500);
    gui_unlock(app->gui);

    vorn_start_transition(app);
}

// The finished animation and Start both lead to Finish, with different transitions; Back and
// ReturnToStart leave the run's screens without showing it. Custom events count as consumed even
// when no case matches.
bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        vorn_scene_run_leave(app);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case VornCustomEventAnimationCompleted:
        vorn_prepare_transition(app, VornTransitionTypeEnding);
        scene_manager_next_scene(app->scene_manager, VornAppSceneIdFinish);
        break;
    case VornCustomEventStartShortPressed:
        vorn_prepare_transition(app, VornTransitionTypeSkip);
        scene_manager_next_scene(app->scene_manager, VornAppSceneIdFinish);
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
    VornSceneEndig* scene = data_of(app);
    if(!scene->front_summary) return; // gave way on entering
    // Input goes first, so that no further Start press is queued while the screen is torn down.
    // The GUI lock then keeps the GUI thread's callbacks out until both objects are gone, and
    // clearing the block makes the null test above work for the next entry.
    vorn_scene_run_remove_input_callback(app, vorn_scene_run_start_key_callback);
    gui_lock(app->gui);
    summary_view_free(scene->front_summary);
    anim_player_free(scene->front_anim);
    gui_unlock(app->gui);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_ending = {on_enter, on_exit, on_event, sizeof(VornSceneEndig)};

} // extern "C"
