/*
 * Runs the account settings app, or just fills in its menu entry when the argument asks for that.
 * News from the cloud link, its timer and the Wi-Fi service arrives on their threads and is passed
 * to the app thread as notices. A PIN travels beside its notice in pending_pin under pin_mutex,
 * and account_settings_take_pin moves it over to the app's side. The rest are helpers for the
 * scenes: the short address, the confirm keys and the paired status views.
 */
#include "account_settings_i.h"

#include <gui.h>
#include <input.h>
#include <settings_helpers/app_desc.h>
#include <wifi.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>

namespace {

// The position in this table is the scene's id, so the order must follow the AccountScene ids.
const SceneArray kScenes[AccountSceneMax] = {
    &account_scene_connecting,  &account_scene_not_linked_menu, &account_scene_link_pin, &account_scene_linked_info,
    &account_scene_linked_menu, &account_scene_unlink,          &account_scene_error,
};

// The news of the cloud link, its timer and the Wi-Fi service: none of their threads waits for this app.
const uint32_t kNotices[] = {AppEventAccountStateChange, AppEventAccountLinkPin,  AppEventAccountLinkPinTimeout,
                             AppEventAccountLinkDone,    AppEventAccountUnlinked, AppEventWifiDisconnected};

// Indexed by AccountModelEvent in model_callback, so the order must follow that enum and a new
// model event needs an entry here.
constexpr AppEvent kModelEvents[] = {AppEventAccountStateChange, AppEventAccountLinkPin, AppEventAccountLinkPinTimeout,
                                     AppEventAccountLinkDone, AppEventAccountUnlinked};

AppShellConfig shell_config() {
    AppShellConfig config = app_shell_settings_app_config(kScenes, AccountSceneMax);
    config.header_text = "SETTINGS";
    config.location = "ACCOUNT";
    config.input_queue_depth = 4;
    config.event_queue_depth = 4;
    // The config keeps a pointer to the table, which outlives this function because it is defined
    // at file scope.
    config.notice_events = kNotices;
    config.notice_count = sizeof(kNotices) / sizeof(kNotices[0]);
    return config;
}

// The cloud link's thread or the timer thread: the PIN is kept whole for the app thread, which takes it with
// the notice.
void model_callback(AccountModelEvent event, const char* pin, int64_t expires_at, void* context) {
    auto* app = static_cast<AccountSettings*>(context);
    if(event == AccountModelEventPinGot) {
        // The PIN and its expiry change under one lock, so the app thread cannot pair a new PIN
        // with an old expiry.
        teko_mutex_acquire(app->pin_mutex, TekoWaitForever);
        teko_string_set_str(app->pending_pin, pin ? pin : "");
        app->pending_expiry = expires_at;
        teko_mutex_release(app->pin_mutex);
    }
    // Sent after the PIN is stored, so that the app thread finds it when it handles the notice.
    app_shell_send_notice(app->shell, kModelEvents[event]);
}

// The Wi-Fi service's thread.
void wifi_callback(const void* value, void* context) {
    if(static_cast<const WifiInfo*>(value)->state != WifiStateDisconnected) return;
    app_shell_send_notice(static_cast<AccountSettings*>(context)->shell, AppEventWifiDisconnected);
}

// GUI thread, lock held.
bool confirm_keys(const InputEvent* event, void* context) {
    // Takes a short press of OK or Start; other keys and press types return false and are left to
    // others.
    if(event->type != InputTypeShort || (event->key != InputKeyOk && event->key != InputKeyStart)) return false;
    app_shell_send_event(static_cast<AccountSettings*>(context)->shell, AppEventSceneEventsStart);
    return true;
}

} // namespace

extern "C" {

// Shortens to the first character, three dots and the rest from the "@" on: "bob@host" becomes
// "b...@host". Null, empty or "@"-less input leaves out as it was.
void account_settings_short_email(const char* email, TekoString* out) {
    const char* at = email ? strchr(email, '@') : nullptr;
    if(!email || !email[0] || !at) return;
    teko_string_printf(out, "%c...%s", email[0], at);
}

void account_settings_get_short_email(AccountSettings* app, TekoString* out) {
    TekoString* email = teko_string_alloc();
    account_model_get_email(app->model, email);
    // Cleared first because account_settings_short_email writes nothing for an unusable address;
    // the result is then empty and not a leftover.
    teko_string_reset(out);
    account_settings_short_email(teko_string_get_cstr(email), out);
    teko_string_free(email);
}

// Returns true once for each stored PIN. An empty pending_pin means nothing new, in which case
// link_pin and its expiry stay as they were. If two PINs arrive before a call, the later one is
// taken.
bool account_settings_take_pin(AccountSettings* app) {
    teko_mutex_acquire(app->pin_mutex, TekoWaitForever);
    const bool fresh = !teko_string_empty(app->pending_pin);
    if(fresh) {
        teko_string_set_str(app->link_pin, teko_string_get_cstr(app->pending_pin));
        app->pin_valid_until = app->pending_expiry;
        // Marks the PIN as taken, so the next call returns false until another arrives.
        teko_string_reset(app->pending_pin);
    }
    teko_mutex_release(app->pin_mutex);
    return fresh;
}

void account_settings_leave(AccountSettings* app) {
    app_shell_leave_to_settings_menu(app->shell, ACCOUNT_SETTINGS_APPID);
}

void account_settings_open_wifi(AccountSettings* app) {
    app_shell_replace_app(app->shell, ACCOUNT_SETTINGS_WIFI_APPID, nullptr);
}

void account_settings_add_confirm_keys(AccountSettings* app) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdMain), confirm_keys, app);
    gui_unlock(gui);
}

// Finds the callback by its function alone, with no context, so it undoes the add above for the
// same layer.
void account_settings_remove_confirm_keys(AccountSettings* app) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    gui_layer_remove_input_callback(gui_get_layer(gui, GuiLayerIdMain), confirm_keys);
    gui_unlock(gui);
}

// Shows the same text on both displays, each with its own icon. The caller keeps the returned pair
// and gives it back to account_status_views_free, which also clears the pointers.
AccountStatusViews account_status_views_alloc(AccountSettings* app, const char* front_icon, const char* back_icon,
                                              bool animated, const char* text) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    AccountStatusViews views;
    views.front = status_view_alloc(app_shell_get_front_scene_window(app->shell));
    status_view_set_icon(views.front, front_icon, animated);
    status_view_set_primary_text(views.front, text);
    views.back = status_view_alloc(app_shell_get_back_scene_window(app->shell));
    status_view_set_icon(views.back, back_icon, animated);
    status_view_set_primary_text(views.back, text);
    gui_unlock(gui);
    return views;
}

void account_status_views_free(AccountSettings* app, AccountStatusViews* views) {
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    status_view_free(views->front);
    status_view_free(views->back);
    gui_unlock(gui);
    *views = {};
}

int32_t account_settings_entry(void* argument) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(argument)) {
        // The menu entry needs just the linked state for its front icon, so a model is made for
        // that one question and freed at once; no shell or scene is set up.
        AccountModel* model = account_model_alloc();
        const bool linked = account_model_is_linked(model);
        account_model_free(model);
        settings_app_descriptor_set(descriptor, "Account",
                                    linked ? "/ext/apps_assets/account_settings/images/account_front_ok_8x8.image"
                                           : "/ext/apps_assets/account_settings/images/account_front_gray_8x8.image",
                                    "/ext/apps_assets/account_settings/images/account_back_11x11.image");
        return 0;
    }
    auto* app = static_cast<AccountSettings*>(calloc(1, sizeof(AccountSettings)));
    teko_check(app);
    // The mutex, the strings and the shell all exist before the callback is registered, because
    // model_callback may use them from another thread right away.
    app->pin_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    app->pending_pin = teko_string_alloc();
    app->link_pin = teko_string_alloc();
    const AppShellConfig config = shell_config();
    app->shell = app_shell_alloc(&config, app);
    app->model = account_model_alloc();
    account_model_set_event_callback(app->model, model_callback, app);
    app->wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
    WifiInfo info = {};
    wifi_get_info(app->wifi, &info);
    app->wifi_state_sub = teko_state_subscribe(wifi_get_state(app->wifi), wifi_callback, app);

    app_shell_show(app->shell);
    SceneManager* scenes = app_shell_get_scene_manager(app->shell);
    // The order decides: a linked account shows its info even with Wi-Fi down. Otherwise missing
    // Wi-Fi leads to the Wi-Fi app, a connected link without an account to the menu for linking,
    // and anything else to the connecting screen.
    if(account_model_is_linked(app->model)) {
        scene_manager_next_scene(scenes, AccountSceneLinkedInfo);
    } else if(info.state == WifiStateDisconnected) {
        account_settings_open_wifi(app);
    } else if(account_model_get_state(app->model) == AccountModelStateConnectedNotLinked) {
        scene_manager_next_scene(scenes, AccountSceneNotLinkedMenu);
    } else {
        scene_manager_next_scene(scenes, AccountSceneConnecting);
    }
    app_shell_run(app->shell);
    app_shell_hide(app->shell);

    // The sources of notices go first, the Wi-Fi subscription and then the model, since their
    // callbacks send to the shell. The strings and the mutex that model_callback uses follow once
    // no callback is left to touch them.
    teko_state_unsubscribe(app->wifi_state_sub);
    teko_record_close(RECORD_WIFI);
    account_model_free(app->model);
    app_shell_free(app->shell);
    teko_string_free(app->link_pin);
    teko_string_free(app->pending_pin);
    teko_mutex_free(app->pin_mutex);
    free(app);
    return 0;
}

} // extern "C"
