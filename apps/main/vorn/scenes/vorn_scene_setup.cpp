/*
 * Shows the same three-row menu on both displays and opens the settings scene of the chosen row. A
 * choice on the front menu arrives on the GUI thread as a row index, is posted to the app as a
 * custom event of the same number, and there picks the location text and the scene out of kItems.
 * Both menus are rebuilt on each entry from the stored preset, so a value changed in a settings
 * scene is current on return, while the selected row is kept in the scene data.
 */
#include "../vorn_app_i.h"

#include <menu.h>

#include <core/check.h>

#include <initializer_list>

namespace {

// Row order, custom event number and kItems subscript in one; on_enter's values array follows the
// same order, so a new row goes into all three places.
enum : uint32_t {
    SetupIndexTimer = 0,
    SetupIndexTheme = 1,
    SetupIndexSmartHome = 2,
    SetupIndexCount = 3,
};

struct SetupItem {
    const char* label;
    const char* icon_small;
    const char* icon_large;
    const char* location;
    VornAppSceneId scene;
};

const SetupItem kItems[SetupIndexCount] = {
    {"Timer", "/ext/apps_assets/vorn/images/hourglass_8x8.image", "/ext/apps_assets/vorn/images/hourglass_11x11.image",
     "TIMER", VornAppSceneIdSetupTimer},
    {"Theme", "/ext/apps_assets/vorn/images/palette_8x8.image", "/ext/apps_assets/vorn/images/palette_11x11.image",
     "THEME", VornAppSceneIdSetupTheme},
    {"Smart home", "/ext/apps_assets/vorn/images/smart_home_8x8.image",
     "/ext/apps_assets/vorn/images/smart_home_11x11.image", "SMART HOME", VornAppSceneIdSetupSmartHome},
};

struct VornSceneSetup {
    Menu* front_menu;
    Menu* back_menu;
    /** The item last chosen, kept until Back returns to Start. */
    uint32_t menu_idx;
};

VornSceneSetup* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneSetup*>(scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdSetup));
}

// GUI thread.
void menu_callback(uint32_t index, void* context) {
    teko_check(index < SetupIndexCount);
    vorn_send_custom_event_nonblocking(static_cast<VornApp*>(context), index);
}

// A mode at or past VornTimerModeMax gets the name of Infinite, which keeps the subscript inside
// the name table.
const char* mode_name(VornTimerMode mode) {
    return vorn_timer_get_mode_names()[mode < VornTimerModeMax ? mode : VornTimerModeInfinite];
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetup* scene = data_of(app);
    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    // The theme row has no value, only the arrow into its picker.
    const char* values[SetupIndexCount] = {mode_name(preset.timer_config.mode), "",
                                           preset.app_config.is_smart_home_enabled ? "On" : "Off"};

    gui_lock(app->gui);
    scene->front_menu = menu_alloc(app->front_window);
    scene->back_menu = menu_alloc(app->back_window);
    for(uint32_t i = 0; i < SetupIndexCount; i++) {
        menu_add_item(scene->front_menu, kItems[i].label, values[i], kItems[i].icon_small, i, menu_callback, app);
        menu_add_item(scene->back_menu, kItems[i].label, values[i], kItems[i].icon_large, i, nullptr, nullptr);
    }
    for(Menu* menu : {scene->front_menu, scene->back_menu}) {
        menu_set_selected_item_index(menu, scene->menu_idx);
        widget_set_scrollbar_enabled(menu_get_base(menu), true);
    }
    gui_unlock(app->gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetup* scene = data_of(app);
    if(event->type == SceneManagerEventTypeBack) {
        scene->menu_idx = 0;
        vorn_pop_location(app);
        return false;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    // Row 1 stores menu_idx 1, pushes THEME and enters the theme scene; that scene pops the
    // location again on Back or a pick. A number of 3 or more is consumed without effect.
    if(event->event < SetupIndexCount) {
        scene->menu_idx = event->event;
        vorn_push_location(app, kItems[event->event].location);
        scene_manager_next_scene(app->scene_manager, kItems[event->event].scene);
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneSetup* scene = data_of(app);
    gui_lock(app->gui);
    menu_free(scene->front_menu);
    menu_free(scene->back_menu);
    gui_unlock(app->gui);
    // menu_idx stays as it is: on_enter needs it to select the same row again.
    scene->front_menu = nullptr;
    scene->back_menu = nullptr;
}

} // namespace

extern "C" {

const Scene vorn_scene_setup = {on_enter, on_exit, on_event, sizeof(VornSceneSetup)};

} // extern "C"
