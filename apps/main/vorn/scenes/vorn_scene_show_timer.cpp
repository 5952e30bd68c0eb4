// The way in when the timer service brings the app up on its timer screen: straight on to the Timer scene.

#include "../vorn_app_i.h"

namespace {

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    vorn_prepare_transition(app, VornTransitionTypeAutomatic);
    // A Timer scene below enters again without starting the run: the service announces it.
    if(scene_manager_search_and_switch_to_previous_scene(app->scene_manager, VornAppSceneIdTimer)) return;
    gui_lock(app->gui);
    widget_set_visible(nav_bar_get_base(app->nav_bar), false);
    widget_set_visible(mirror_card_get_base(app->timer_card), true);
    mirror_card_set_show_header(app->timer_card, false);
    mirror_card_set_show_footer(app->timer_card, false);
    gui_unlock(app->gui);
    scene_manager_replace_current_scene(app->scene_manager, VornAppSceneIdTimer);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    (void)event;
    (void)context;
    return true;
}

void on_exit(void* context) {
    (void)context;
}

} // namespace

extern "C" {

const Scene vorn_scene_show_timer = {on_enter, on_exit, on_event, 0};

} // extern "C"
