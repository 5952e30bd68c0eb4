#include "../js_app_launcher_i.h"

#include <gui.h>
#include <status_view.h>

namespace {

struct SceneStatus {
    StatusView* front;
    StatusView* back;
};

SceneStatus* data_of(JsAppLauncher* launcher) {
    return reinterpret_cast<SceneStatus*>(
        scene_manager_get_scene_data(launcher->scene_manager, JsAppLauncherSceneStatus));
}

void on_enter(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneStatus* scene = data_of(launcher);
    const JsAppLauncherStatusTexts* texts = js_app_launcher_status_texts(launcher->show_status);
    js_app_launcher_set_bar_visible(launcher, false);
    gui_lock(launcher->gui);
    scene->front = status_view_alloc(launcher->front_window);
    status_view_set_icon(scene->front,
                         texts->is_error ? "/ext/apps_assets/shared/images/error_front_8x8.image"
                                         : "/ext/apps_assets/shared/images/info_front_8x8.image",
                         false);
    status_view_set_primary_text(scene->front, texts->front_text);
    scene->back = status_view_alloc(launcher->back_window);
    status_view_set_icon(scene->back,
                         texts->is_error ? "/ext/apps_assets/shared/images/error_back_11x11.image"
                                         : "/ext/apps_assets/shared/images/info_back_11x11.image",
                         false);
    status_view_set_primary_text(scene->back, texts->back_title);
    status_view_set_auxiliary_text(scene->back, texts->back_text);
    gui_unlock(launcher->gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    if(event->type != SceneManagerEventTypeBack) return false;
    // Back to the start screen when there is one; a failed opening has none, and Back leaves the launcher.
    return scene_manager_search_and_switch_to_previous_scene(launcher->scene_manager, JsAppLauncherSceneStart);
}

void on_exit(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneStatus* scene = data_of(launcher);
    gui_lock(launcher->gui);
    status_view_free(scene->front);
    status_view_free(scene->back);
    gui_unlock(launcher->gui);
    *scene = {};
    launcher->show_status = JsAppLauncherShowStatusNone;
    js_app_launcher_set_bar_visible(launcher, true);
}

} // namespace

const Scene js_app_launcher_scene_status = {on_enter, on_exit, on_event, sizeof(SceneStatus)};
