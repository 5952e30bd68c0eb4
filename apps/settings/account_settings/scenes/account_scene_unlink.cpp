#include "../account_settings_i.h"

#include <gui.h>

#include <toolbox/color.h>

namespace {

struct SceneUnlink {
    Dialog* front;
    Dialog* back;
};

SceneUnlink* data_of(AccountSettings* app) {
    return reinterpret_cast<SceneUnlink*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AccountSceneUnlink));
}

// GUI thread, lock held.
void dialog_callback(uint8_t option, void* context) {
    app_shell_send_event(static_cast<AccountSettings*>(context)->shell,
                         option == 0 ? AppEventSceneEventsStart : AppEventSceneCancel);
}

Dialog* question(Widget* parent, const char* email) {
    Dialog* dialog = dialog_alloc(parent);
    dialog_set_text(dialog, "Unlink");
    dialog_set_text_sub(dialog, email);
    dialog_set_options(dialog, "Unlink", "Cancel");
    dialog_select_option(dialog, 1);
    return dialog;
}

void on_enter(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneUnlink* scene = data_of(app);
    TekoString* email = teko_string_alloc();
    account_settings_get_short_email(app, email);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front = question(app_shell_get_front_scene_window(app->shell), teko_string_get_cstr(email));
    dialog_set_option_colors(scene->front, color_hex_to_rgb(0xED0018), color_hex_to_rgb(0xFFFFFF));
    dialog_set_callback(scene->front, dialog_callback, app);
    scene->back = question(app_shell_get_back_scene_window(app->shell), teko_string_get_cstr(email));
    gui_unlock(gui);
    teko_string_free(email);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    if(event->type == SceneManagerEventTypeBack) return scene_manager_previous_scene(scenes);
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case AppEventSceneEventsStart:
        app->unlinking = true;
        account_model_unlink(app->model);
        // The cloud link forgets the session whatever the cloud answers: a failure to tell it is only logged.
        if(account_model_is_linked(app->model)) {
            scene_manager_replace_current_scene(scenes, AccountSceneError);
        } else {
            account_settings_leave(app);
        }
        return true;
    case AppEventSceneCancel:
        return scene_manager_previous_scene(scenes);
    case AppEventAccountUnlinked:
        // Unlinked elsewhere; ours has asked for the menu already.
        if(!app->unlinking) scene_manager_replace_current_scene(scenes, AccountSceneConnecting);
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneUnlink* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    dialog_free(scene->front);
    dialog_free(scene->back);
    gui_unlock(gui);
    *scene = {};
}

} // namespace

extern "C" const Scene account_scene_unlink = {on_enter, on_exit, on_event, sizeof(SceneUnlink)};
