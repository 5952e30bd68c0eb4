#include "../apps_menu_i.h"

#include <gui.h>
#include <js_app_launcher.h>

namespace {

struct SceneEmpty {
    StatusView* front_status;
    StatusView* back_status;
};

SceneEmpty* data_of(AppsMenu* app) {
    return reinterpret_cast<SceneEmpty*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AppsMenuSceneEmpty));
}

void on_enter(void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    SceneEmpty* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front_status = status_view_alloc(app_shell_get_front_scene_window(app->shell));
    status_view_set_primary_text(scene->front_status, "No apps yet, go to\n" JS_APP_LAUNCHER_WEB_ADDRESS);
    status_view_set_icon(scene->front_status, "/ext/apps_assets/shared/images/info_front_8x8.image", false);
    scene->back_status = status_view_alloc(app_shell_get_back_scene_window(app->shell));
    status_view_set_primary_text(scene->back_status, "No apps yet. Add via " JS_APP_LAUNCHER_WEB_ADDRESS);
    status_view_set_icon(scene->back_status, "/ext/apps_assets/shared/images/error_back_11x11.image", false);
    gui_unlock(gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    if(event->type != SceneManagerEventTypeBack) return false;
    // Straight to the card: the empty list below has nothing to show.
    return scene_manager_search_and_switch_to_previous_scene(app_shell_get_scene_manager(app->shell),
                                                             AppsMenuSceneStart);
}

void on_exit(void* context) {
    auto* app = static_cast<AppsMenu*>(context);
    SceneEmpty* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    status_view_free(scene->front_status);
    status_view_free(scene->back_status);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

const Scene apps_menu_scene_empty = {on_enter, on_exit, on_event, sizeof(SceneEmpty)};
