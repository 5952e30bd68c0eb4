#pragma once

// The launcher's inside: the instance its scenes share, and the pieces that need no thread (the argument, the
// data paths, the statuses), which the tests read through this header.

#include "js_app_launcher.h"

#include <js_app/js_app.h>
#include <js_app/js_app_settings_storage.h>
#include <js_runner.h>
#include <scene_manager.h>

#include <core/event_loop.h>
#include <core/event_flag.h>
#include <core/message_queue.h>
#include <core/mutex.h>

#include <atomic>
#include <vector>

#define JS_APP_LAUNCHER_TAG "JsAppLauncher"
/** The loader priorities above this refuse a start. */
#define JS_APP_LAUNCHER_PRIORITY_MAX 10u
#define JS_APP_LAUNCHER_API_TIMEOUT_MS 50u
#define JS_APP_LAUNCHER_EVENT_TIMEOUT_MS 3000u
/** How long the Run exit waits for a program asked to stop before it gives up on it. */
#define JS_APP_LAUNCHER_JOIN_TIMEOUT_MS 5000u

typedef enum : uint32_t {
    JsAppLauncherSceneStart = 0,
    JsAppLauncherSceneRun = 1,
    JsAppLauncherSceneSetup = 2,
    JsAppLauncherSceneStatus = 3,
    JsAppLauncherSceneWebSetup = 4,
    JsAppLauncherSceneCount = 5,
} JsAppLauncherSceneId;

typedef enum : uint32_t {
    JsAppLauncherEventStart = 0,
    JsAppLauncherEventSetup = 1,
    JsAppLauncherEventScriptStarted = 128,
    JsAppLauncherEventScriptFinished = 129,
    JsAppLauncherEventSettingChanged = 130,
    JsAppLauncherEventSettingSelected = 131,
    JsAppLauncherEventStopRequested = 132,
    JsAppLauncherEventLeaveWebSetup = 133,
    /** + the runner's error. */
    JsAppLauncherEventScriptError = 256,
} JsAppLauncherEvent;

typedef enum {
    JsAppLauncherShowStatusNone = 0,
    JsAppLauncherShowStatusLoadFailed = 1,
    JsAppLauncherShowStatusApiVersionMismatch = 2,
    JsAppLauncherShowStatusSettingsSchemaMissing = 3,
    JsAppLauncherShowStatusSettingsSchemaInvalid = 4,
    JsAppLauncherShowStatusSettingsStorageFailure = 5,
    JsAppLauncherShowStatusSettingsLoadFailed = 6,
    JsAppLauncherShowStatusSyntaxError = 7,
    JsAppLauncherShowStatusProgramCrashed = 8,
    JsAppLauncherShowStatusCount = 9,
} JsAppLauncherShowStatus;

typedef struct {
    bool is_error;
    const char* front_text;
    const char* back_title;
    const char* back_text;
} JsAppLauncherStatusTexts;

typedef enum : uint8_t {
    JsAppLauncherApiMessageTypeInvalid = 0,
    JsAppLauncherApiMessageTypeStop = 1,
    JsAppLauncherApiMessageTypeGetAppId = 2,
} JsAppLauncherApiMessageType;

typedef struct {
    JsAppLauncherApiMessageType type;
    JsAppLauncherStatus* status;
    TekoEventFlag* lock;
    union {
        JsAppLauncherStopMode mode;
        TekoString* app_id;
    } data;
} JsAppLauncherApiMessage;

typedef struct {
    const SettingProviderSetting* settings;
    size_t settings_count;
    size_t selected_setting;
} JsAppLauncherSceneSetupLevel;

typedef struct NavBar NavBar;
typedef struct FlexLayout FlexLayout;
typedef struct Widget Widget;
typedef struct Gui Gui;

struct JsAppLauncher {
    TekoEventLoop* event_loop;
    TekoMessageQueue* input_queue;
    TekoMessageQueue* event_queue;
    TekoMessageQueue* api_queue;
    SceneManager* scene_manager;
    uint32_t input_sequence_num;
    Gui* gui;
    Widget* front_window;
    Widget* back_window;
    FlexLayout* back_container;
    NavBar* nav_bar;
    JsApp* js_app;
    JsAppInfo js_app_info;
    char app_id[JS_APP_LAUNCHER_APP_ID_MAX + 1];
    JsAppSettingsStorage* settings_storage;
    std::vector<JsAppLauncherSceneSetupLevel> setup_levels;
    JsAppLauncherShowStatus show_status;
    JsAppLauncherStartMode start_mode;
    /** The values buffer's guard between the GUI thread's changes and this thread's saves. */
    TekoMutex* settings_mutex;
    /** The setting item chosen on the GUI thread. */
    std::atomic<const SettingProviderSetting*> pending_setting;
    /** A program that did not end when asked: the runner keeps it, the launcher never starts another. */
    bool runner_stuck;
};
typedef struct JsAppLauncher JsAppLauncher;

/** The id and mode of an argument; false when it is unusable (1 to 33 characters, the id below 33). */
bool js_app_launcher_parse_argument(const char* argument, char* app_id, JsAppLauncherStartMode* mode);
const JsAppLauncherStatusTexts* js_app_launcher_status_texts(JsAppLauncherShowStatus status);
JsAppLauncherShowStatus js_app_launcher_status_from_storage(JsAppSettingsStorageStatus status);
JsAppLauncherShowStatus js_app_launcher_status_from_runner(JsRunnerError error);

/** Posts a custom event: from the app thread waiting at most 3000 ms; from the GUI thread (`from_gui`) not at
 * all, since the launcher thread may be waiting for the GUI lock. */
void js_app_launcher_post_event(JsAppLauncher* launcher, uint32_t event, bool from_gui);
/** The nav bar and the scenes' front and back windows. */
void js_app_launcher_push_location(JsAppLauncher* launcher, const char* location);
void js_app_launcher_pop_locations(JsAppLauncher* launcher, size_t count);
void js_app_launcher_set_bar_visible(JsAppLauncher* launcher, bool visible);
/** Sets the status and replaces the current scene by Status (the Setup scene pops its locations first). */
void js_app_launcher_show_status(JsAppLauncher* launcher, JsAppLauncherShowStatus status);

extern const Scene js_app_launcher_scene_start;
extern const Scene js_app_launcher_scene_run;
extern const Scene js_app_launcher_scene_setup;
extern const Scene js_app_launcher_scene_status;
extern const Scene js_app_launcher_scene_web_setup;
