#pragma once

#include "account_settings.h"

#include <anim_player.h>
#include <app_shell.h>
#include <countdown.h>
#include <dialog.h>
#include <flex_layout.h>
#include <label.h>
#include <status_view.h>

#include <core/mutex.h>
#include <core/state.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ACCOUNT_SETTINGS_APPID "account_settings"
#define ACCOUNT_SETTINGS_WIFI_APPID "wifi_settings"
/** Shown under the code on the back display: where the code is entered. */
#define ACCOUNT_SETTINGS_LINK_SITE "account.kestrin.example"
/** How long a PIN request may go unanswered. */
#define ACCOUNT_MODEL_PIN_TIMEOUT_MS 3000u

typedef struct Mqtt Mqtt;
typedef struct Wifi Wifi;

typedef enum {
    AccountModelStateNotConnected = 0,
    AccountModelStateConnectedNotLinked = 1,
    AccountModelStateConnectedLinked = 2,
} AccountModelState;

typedef enum {
    AccountModelEventStateChange = 0,
    AccountModelEventPinGot = 1,
    AccountModelEventPinTimeout = 2,
    AccountModelEventLinkDone = 3,
    AccountModelEventUnlinked = 4,
} AccountModelEvent;

/** On the cloud link's thread (the PIN valid only during the call) or the timer thread. */
typedef void (*AccountModelEventCallback)(AccountModelEvent event, const char* pin, int64_t expires_at, void* context);

typedef struct AccountModel AccountModel;

AccountModel* account_model_alloc(void);
void account_model_free(AccountModel* model);
void account_model_set_event_callback(AccountModel* model, AccountModelEventCallback callback, void* context);
AccountModelState account_model_get_state(AccountModel* model);
bool account_model_is_linked(AccountModel* model);
void account_model_get_email(AccountModel* model, TekoString* email);
/** False when the cloud link refused to ask (not connected, or linked): no timeout follows then. */
bool account_model_request_link_pin(AccountModel* model);
void account_model_unlink(AccountModel* model);

// The custom events; those from other threads are notices (re-read when taken), the rest user actions.
typedef enum : uint32_t {
    AppEventAboutToExit = 0,
    AppEventAccountStateChange = 1,
    AppEventAccountLinkPin = 2,
    AppEventAccountLinkPinTimeout = 3,
    AppEventAccountLinkDone = 4,
    AppEventAccountUnlinked = 5,
    AppEventWifiDisconnected = 6,
    /** A menu item, a confirming key, the countdown's end, a dialog's action. */
    AppEventSceneEventsStart = 7,
    /** The unlink dialog's "Cancel". */
    AppEventSceneCancel = 8,
} AppEvent;

typedef enum : uint32_t {
    AccountSceneConnecting = 0,
    AccountSceneNotLinkedMenu = 1,
    AccountSceneLinkPin = 2,
    AccountSceneLinkedInfo = 3,
    AccountSceneLinkedMenu = 4,
    AccountSceneUnlink = 5,
    AccountSceneError = 6,
    AccountSceneMax = 7,
} AccountScene;

typedef struct {
    AppShell* shell;
    AccountModel* model;
    Wifi* wifi;
    TekoStateSub* wifi_state_sub;
    /** The latest PIN from the cloud link's thread, whole; under `pin_mutex`. */
    TekoMutex* pin_mutex;
    TekoString* pending_pin;
    int64_t pending_expiry;
    /** The PIN shown and its expiry (Unix seconds, as the cloud link passes it); app thread only. */
    TekoString* link_pin;
    int64_t pin_valid_until;
    /** This app asked for the unlink (its Unlinked news is no surprise). */
    bool unlinking;
} AccountSettings;

/** "j...@example.com" from "jane@example.com"; an address without an at sign (or empty) leaves `out` as it
 * was. */
void account_settings_short_email(const char* email, TekoString* out);
/** The linked account's e-mail, shortened. */
void account_settings_get_short_email(AccountSettings* app, TekoString* out);
/** Takes the PIN last received into `link_pin` and `pin_valid_until`; false when none came since the last take. */
bool account_settings_take_pin(AccountSettings* app);

/** The settings menu with this app's row, or the Wi-Fi settings in this app's place. */
void account_settings_leave(AccountSettings* app);
void account_settings_open_wifi(AccountSettings* app);
/** Short Ok or Start on the Main layer posts AppEventSceneEventsStart; each takes the GUI lock. */
void account_settings_add_confirm_keys(AccountSettings* app);
void account_settings_remove_confirm_keys(AccountSettings* app);

typedef struct {
    StatusView* front;
    StatusView* back;
} AccountStatusViews;

/** An icon and a text on both displays; each takes the GUI lock. */
AccountStatusViews account_status_views_alloc(AccountSettings* app, const char* front_icon, const char* back_icon,
                                              bool animated, const char* text);
void account_status_views_free(AccountSettings* app, AccountStatusViews* views);

// Views: the front and the back copy of each; every call needs the GUI lock.
typedef struct AccountInfoView AccountInfoView;
AccountInfoView* account_info_view_alloc(Widget* parent, bool is_back);
void account_info_view_free(AccountInfoView* view);
void account_info_view_set_state(AccountInfoView* view, const char* email);

typedef struct LinkPinView LinkPinView;
typedef void (*LinkPinViewCallback)(void* context);
LinkPinView* link_pin_view_alloc(Widget* parent, bool is_back);
void link_pin_view_free(LinkPinView* view);
/** A PIN shows it with the countdown to `expires_at` (Unix seconds); null shows the spinner alone. */
void link_pin_view_set_state(LinkPinView* view, const char* pin, int64_t expires_at);
/** Called (GUI thread) when the countdown reaches zero. */
void link_pin_view_set_callback(LinkPinView* view, LinkPinViewCallback callback, void* context);

extern const Scene account_scene_connecting;
extern const Scene account_scene_not_linked_menu;
extern const Scene account_scene_link_pin;
extern const Scene account_scene_linked_info;
extern const Scene account_scene_linked_menu;
extern const Scene account_scene_unlink;
extern const Scene account_scene_error;

#ifdef __cplusplus
}
#endif
