#include "../vorn_app_i.h"

#include <var_item_list.h>

namespace {

struct VornSceneSetupSmartHome {
    VarItemList* front_list;
    VarItemList* back_list;
    /** The back list's switch: it follows the same keys as the front one. */
    VarItem* saved_item;
    /** The switch's value waiting to be stored once the timer service has its answer. */
    bool deferred_enabled;
    VornApp* deferred_app;
};

VornSceneSetupSmartHome* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneSetupSmartHome*>(
        scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdSetupSmartHome));
}

VarItem* add_switch(VarItemList* list, bool value) {
    VarItem* item = var_item_list_add_switch(list, "Trigger smart home", nullptr, nullptr);
    var_item_set_value(item, value);
    widget_set_scrollbar_enabled(var_item_list_get_base(list), true);
    return item;
}

void store(VornApp* app, bool enabled, bool take_config) {
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    preset.app_config.is_smart_home_enabled = enabled;
    if(take_config) app->config = preset.app_config;
    vorn_set_timer_preset(app, &preset);
}

void store_deferred(void* context) {
    auto* scene = static_cast<VornSceneSetupSmartHome*>(context);
    store(scene->deferred_app, scene->deferred_enabled, false);
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupSmartHome* scene = data_of(app);
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    gui_lock(app->gui);
    scene->front_list = var_item_list_alloc(app->front_window);
    scene->back_list = var_item_list_alloc(app->back_window);
    add_switch(scene->front_list, preset.app_config.is_smart_home_enabled);
    scene->saved_item = add_switch(scene->back_list, preset.app_config.is_smart_home_enabled);
    gui_unlock(app->gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        vorn_pop_location(app);
        return false;
    }
    return event->type == SceneManagerEventTypeCustom;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetupSmartHome* scene = data_of(app);
    gui_lock(app->gui);
    const bool enabled = var_item_get_value(scene->saved_item) != 0;
    var_item_list_free(scene->front_list);
    var_item_list_free(scene->back_list);
    gui_unlock(app->gui);
    *scene = {};

    if(!app->show_timer_requested) {
        store(app, enabled, true);
        return;
    }
    // Left for a run the timer service brings up: it waits for this answer and has just given the run's own
    // configuration, so the choice is stored after the answer and the app keeps the run's configuration.
    scene->deferred_enabled = enabled;
    scene->deferred_app = app;
    teko_event_loop_pend_callback(app->event_loop, store_deferred, scene);
}

} // namespace

extern "C" {

const Scene vorn_scene_setup_smart_home = {on_enter, on_exit, on_event, sizeof(VornSceneSetupSmartHome)};

} // extern "C"
