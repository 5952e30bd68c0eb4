// A change the time service did not store (its file could not be written, or the zone is not in its table): the
// screen says so until Back, which returns to where the change was made or to the menu.

#include "../time_settings_i.h"

#include <gui.h>
#include <status_view.h>

namespace {

struct TimeSettingsSceneNotSaved {
    StatusView* front_status;
    StatusView* back_status;
};

TimeSettingsSceneNotSaved* data_of(TimeSettingsApp* app) {
    return reinterpret_cast<TimeSettingsSceneNotSaved*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), TimeSettingsSceneIdNotSaved));
}

void on_enter(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettingsSceneNotSaved* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front_status = status_view_alloc(app_shell_get_front_scene_window(app->shell));
    status_view_set_icon(scene->front_status, "/ext/apps_assets/shared/images/error_front_8x8.image", false);
    status_view_set_primary_text(scene->front_status, "Not saved");
    scene->back_status = status_view_alloc(app_shell_get_back_scene_window(app->shell));
    status_view_set_icon(scene->back_status, "/ext/apps_assets/shared/images/error_back_11x11.image", false);
    status_view_set_primary_text(scene->back_status, "Not saved");
    status_view_set_auxiliary_text(scene->back_status, "The setting stays as it was");
    gui_unlock(gui);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    if(event->type != SceneManagerEventTypeBack) return false;
    scene_manager_previous_scene(app_shell_get_scene_manager(static_cast<TimeSettingsApp*>(context)->shell));
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<TimeSettingsApp*>(context);
    TimeSettingsSceneNotSaved* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    status_view_free(scene->front_status);
    status_view_free(scene->back_status);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

extern "C" const Scene time_settings_scene_not_saved = {on_enter, on_exit, on_event, sizeof(TimeSettingsSceneNotSaved)};
