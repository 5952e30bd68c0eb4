/*
 * Shows the start menu beside a logo on the front display and a plain menu on the back, and leads
 * to a run or to the settings. The front menu's index is posted from the GUI thread as a custom
 * event; on_event then either opens Setup or prepares the screen and transition for a run.
 * on_enter brings the displays, the navigation bar and the priority back to their resting state,
 * whatever scene was there before.
 */
#include "../vorn_app_i.h"

#include <anim_menu.h>
#include <anim_player.h>
#include <menu.h>

#include <core/check.h>

namespace {

constexpr char kMenuAnimPath[] = "/ext/apps_assets/shared/animations/start_menu_31x16.anim";
constexpr char kStartIconPath[] = "/ext/apps_assets/shared/images/start_11x11.image";
constexpr char kSetupIconPath[] = "/ext/apps_assets/shared/images/setup_11x11.image";

enum : uint32_t {
    StartMenuIndexStart = 0,
    StartMenuIndexSetup = 1,
    StartMenuIndexCount = 2,
};

// The logo and the front menu are created inside the layout's row, so on_exit frees the layout and
// the back menu and leaves those two to the layout.
struct VornSceneStart {
    FlexLayout* front_layout;
    AnimPlayer* front_logo;
    AnimMenu* front_menu;
    Menu* back_menu;
};

VornSceneStart* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneStart*>(scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdStart));
}

// GUI thread.
void front_menu_callback(uint32_t index, void* context) {
    teko_check(index < StartMenuIndexCount);
    vorn_send_custom_event_nonblocking(static_cast<VornApp*>(context), index);
}

// A run turns blanking on at the end of each interval and raises the priority while it counts;
// both are turned off here.
void vorn_scene_start_apply_initial_params(VornApp* app) {
    vorn_set_front_display_blanking(app, false);
    vorn_set_priority(app, false);
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneStart* scene = data_of(app);
    vorn_scene_start_apply_initial_params(app);

    gui_lock(app->gui);
    nav_bar_reset_location(app->nav_bar);
    widget_set_visible(mirror_card_get_base(app->timer_card), false);
    widget_set_visible(nav_bar_get_base(app->nav_bar), true);

    scene->front_layout = flex_layout_alloc(app->front_window, FlexLayoutTypeRow);
    Widget* row = flex_layout_get_base(scene->front_layout);
    scene->front_logo = anim_player_alloc(row);
    anim_player_set_source(scene->front_logo, vorn_get_global_preset(app)->start_anim_path);
    scene->front_menu = anim_menu_alloc(row);
    anim_menu_set_source(scene->front_menu, kMenuAnimPath, StartMenuIndexCount);
    anim_menu_set_callback(scene->front_menu, front_menu_callback, app);

    scene->back_menu = menu_alloc(app->back_window);
    menu_add_item(scene->back_menu, "Start", nullptr, kStartIconPath, StartMenuIndexStart, nullptr, nullptr);
    menu_add_item(scene->back_menu, "Setup", nullptr, kSetupIconPath, StartMenuIndexSetup, nullptr, nullptr);
    gui_unlock(app->gui);

    // Last, once the new widgets are in place and the GUI lock is free.
    vorn_start_transition(app);
}

// The mirror card takes the navigation bar's place here, before the run's scene is entered;
// on_enter swaps them back on return.
void start_run(VornApp* app) {
    gui_lock(app->gui);
    widget_set_visible(nav_bar_get_base(app->nav_bar), false);
    widget_set_visible(mirror_card_get_base(app->timer_card), true);
    mirror_card_set_show_header(app->timer_card, false);
    mirror_card_set_show_footer(app->timer_card, false);
    gui_unlock(app->gui);
    vorn_prepare_transition(app, VornTransitionTypeSelect);

    VornTimerPreset preset;
    vorn_get_timer_preset(app, &preset);
    vorn_set_app_config(app, &preset.app_config);
    // An Interval series goes through the Overview scene first; Simple and Infinite go straight to
    // the timer.
    scene_manager_next_scene(app->scene_manager, preset.timer_config.mode == VornTimerModeInterval
                                                     ? VornAppSceneIdOverview
                                                     : VornAppSceneIdTimer);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    // Back does nothing here: only the mode switch or the timer service leave the app.
    if(event->type == SceneManagerEventTypeBack) return true;
    if(event->type != SceneManagerEventTypeCustom) return false;
    if(event->event == StartMenuIndexStart) {
        start_run(app);
    } else if(event->event == StartMenuIndexSetup) {
        vorn_push_location(app, "SETUP");
        scene_manager_next_scene(app->scene_manager, VornAppSceneIdSetup);
    }
    // Other custom events are consumed without effect.
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneStart* scene = data_of(app);
    gui_lock(app->gui);
    flex_layout_free(scene->front_layout);
    menu_free(scene->back_menu);
    gui_unlock(app->gui);
    *scene = {};
}

} // namespace

extern "C" {

const Scene vorn_scene_start = {on_enter, on_exit, on_event, sizeof(VornSceneStart)};

} // extern "C"
