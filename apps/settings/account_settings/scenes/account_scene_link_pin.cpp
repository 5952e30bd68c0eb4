// The pairing code with its countdown while the status lights blink white. Ok, Start or the countdown's end ask
// for a new code; a request the cloud link refuses, or one unanswered for 3 s, says "Cannot connect".

#include "../account_settings_i.h"

#include <gui.h>

namespace {

struct SceneLinkPin {
    LinkPinView* front;
    LinkPinView* back;
};

SceneLinkPin* data_of(AccountSettings* app) {
    return reinterpret_cast<SceneLinkPin*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), AccountSceneLinkPin));
}

// GUI thread, lock held.
void countdown_ended(void* context) {
    app_shell_send_event(static_cast<AccountSettings*>(context)->shell, AppEventSceneEventsStart);
}

void show(AccountSettings* app, const char* pin) {
    SceneLinkPin* scene = data_of(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    link_pin_view_set_state(scene->back, pin, app->pin_valid_until);
    link_pin_view_set_state(scene->front, pin, app->pin_valid_until);
    gui_unlock(gui);
}

// The spinner until the new code comes; a refusal is said at once.
void request(AccountSettings* app) {
    // A code that came before this request is not the one asked for.
    account_settings_take_pin(app);
    show(app, nullptr);
    if(!account_model_request_link_pin(app->model)) app_shell_send_notice(app->shell, AppEventAccountLinkPinTimeout);
}

void on_enter(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneLinkPin* scene = data_of(app);
    account_settings_add_confirm_keys(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    scene->front = link_pin_view_alloc(app_shell_get_front_scene_window(app->shell), false);
    link_pin_view_set_callback(scene->front, countdown_ended, app);
    scene->back = link_pin_view_alloc(app_shell_get_back_scene_window(app->shell), true);
    gui_unlock(gui);
    app_shell_status_lights_preview_enter(StatusLightsPresetBlink, Color{0xFF, 0xFF, 0xFF, 0xFF}, true);
    request(app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    if(event->type == SceneManagerEventTypeBack) return scene_manager_previous_scene(scenes);
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case AppEventAccountLinkPin:
        if(account_settings_take_pin(app)) show(app, teko_string_get_cstr(app->link_pin));
        return true;
    case AppEventSceneEventsStart:
        request(app);
        return true;
    case AppEventAccountLinkPinTimeout:
        scene_manager_replace_current_scene(scenes, AccountSceneError);
        return true;
    case AppEventAccountLinkDone:
        scene_manager_replace_current_scene(scenes, AccountSceneConnecting);
        return true;
    case AppEventWifiDisconnected:
        account_settings_open_wifi(app);
        return true;
    default:
        return false;
    }
}

void on_exit(void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    SceneLinkPin* scene = data_of(app);
    account_settings_remove_confirm_keys(app);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    link_pin_view_free(scene->front);
    link_pin_view_free(scene->back);
    gui_unlock(gui);
    app_shell_status_lights_preview_exit(true);
    *scene = {};
}

} // namespace

extern "C" const Scene account_scene_link_pin = {on_enter, on_exit, on_event, sizeof(SceneLinkPin)};
