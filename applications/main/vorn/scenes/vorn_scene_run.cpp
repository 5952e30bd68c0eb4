#include "vorn_scene_run.h"

#include <core/check.h>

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

void vorn_scene_run_read_interval(VornApp* app, VornTimerRunInfo* info) {
    vorn_timer_get_run_info(app->vorn_timer, info);
    teko_check(info->config.mode == VornTimerModeInterval, "Interval run expected");
}
