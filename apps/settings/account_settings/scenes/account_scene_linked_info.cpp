#include "../account_settings_i.h"

#include <gui.h>

namespace {

struct SceneLinkedInfo {
    AccountInfoView* front;
    AccountInfoView* back;
};

SceneLinkedInfo* data_of(AccountSettings* app) {
    return reinterpret_cast<SceneLinkedInfo*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AccountSceneLinkedInfo));
}

void on_enter(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneLinkedInfo* scene = data_of(app);
    TekoString* email = teko_string_alloc();
    account_settings_get_short_email(app, email);
    account_settings_add_confirm_keys(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front = account_info_view_alloc(app_shell_get_front_scene_window(app->shell), false);
    scene->back = account_info_view_alloc(app_shell_get_back_scene_window(app->shell), true);
    account_info_view_set_state(scene->front, teko_string_get_cstr(email));
    account_info_view_set_state(scene->back, teko_string_get_cstr(email));
    gui_unlock(gui);
    teko_string_free(email);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    if(event->type == SceneManagerEventTypeBack) {
        account_settings_leave(app);
        return true;
    }
    if(event->type == SceneManagerEventTypeCustom && event->event == AppEventSceneEventsStart) {
        scene_manager_next_scene(app_shell_get_scene_manager(app->shell), AccountSceneLinkedMenu);
        return true;
    }
    return false;
}

void on_exit(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneLinkedInfo* scene = data_of(app);
    account_settings_remove_confirm_keys(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    account_info_view_free(scene->front);
    account_info_view_free(scene->back);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

extern "C" const Scene account_scene_linked_info = {on_enter, on_exit, on_event, sizeof(SceneLinkedInfo)};
