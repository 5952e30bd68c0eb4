#include "vorn_scene_run.h"

#include <core/check.h>
#include <core/log.h>

#define TAG VORN_APP_TAG

bool vorn_scene_run_start_key_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    if(event->type != InputTypeShort || event->key != InputKeyStart) return false;
    vorn_send_custom_event_nonblocking(static_cast<VornApp*>(context), VornCustomEventStartShortPressed);
    return true;
}

void vorn_scene_run_add_input_callback(VornApp* app, GuiInputCallback callback) {
    gui_lock(app->gui);
    gui_layer_add_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), callback, app);
    gui_unlock(app->gui);
}

void vorn_scene_run_remove_input_callback(VornApp* app, GuiInputCallback callback) {
    gui_lock(app->gui);
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), callback);
    gui_unlock(app->gui);
}

void vorn_scene_run_leave(VornApp* app) {
    vorn_prepare_transition(app, VornTransitionTypeDefault);
    if(!vorn_return_to_start_scene(app)) vorn_exit(app);
}

bool vorn_scene_run_read_interval(VornApp* app, VornTimerRunInfo* info, bool idle_ok) {
    vorn_timer_get_run_info(app->vorn_timer, info);
    const bool idle = info->state == VornTimerStateIdle;
    if(info->config.mode == VornTimerModeInterval && (idle_ok || !idle)) return true;
    // A stop or a snapshot from outside came between the end of an interval and this screen.
    if(idle) {
        TEKO_LOG_W(TAG, "Run ended meanwhile");
        vorn_scene_run_leave(app);
        return false;
    }
    // The service is bringing the app up for this run and announces it once the timer listens again.
    TEKO_LOG_W(TAG, "Another run meanwhile");
    app->show_timer_requested = true;
    vorn_prepare_transition(app, VornTransitionTypeAutomatic);
    teko_check(scene_manager_search_and_switch_to_previous_scene(app->scene_manager, VornAppSceneIdTimer),
               "No Timer scene to go back to");
    return false;
}
