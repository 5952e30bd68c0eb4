#pragma once

// Inside the timer app: the instance, its events and messages, and the helpers its scenes share. Everything here
// runs on the app thread unless it says otherwise; widget calls take the GUI lock.

#include "vorn_app.h"
#include "vorn_helpers.h"
#include "vorn_theme.h"

#include "scenes/vorn_scene.h"

#include <audio.h>
#include <flex_layout.h>
#include <front_display.h>
#include <gui.h>
#include <loader.h>
#include <mirror_card.h>
#include <nav_bar.h>
#include <scene_manager.h>
#include <transition_overlay.h>
#include <updater.h>
#include <vorn_timer.h>
#include <widget.h>

#include <core/api_lock.h>
#include <core/event_loop.h>
#include <core/message_queue.h>
#include <core/thread.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_APP_TAG "Vorn"
#define VORN_THEME_TAG "VornTheme"

#define VORN_APP_INPUT_QUEUE_SIZE 8
#define VORN_APP_EVENT_QUEUE_SIZE 8
#define VORN_APP_API_QUEUE_SIZE 4
/** How long a record call waits for room in the app's queue. */
#define VORN_APP_API_PUT_TIMEOUT_MS 1000
/** How long the non-blocking custom event waits for room. */
#define VORN_APP_EVENT_PUT_TIMEOUT_TICKS 2

#define VORN_APP_PRIORITY_ACTIVE 101
#define VORN_APP_PRIORITY_INACTIVE 9

#define VORN_APP_ARG_TIMER "timer"
#define VORN_APP_ARG_CUSTOM "custom"

typedef enum : uint8_t {
    VornAppRunModeNormal = 0,
    /** Brought up by the timer service: no Start scene below the run. */
    VornAppRunModeTimer = 1,
} VornAppRunMode;

typedef enum : uint8_t {
    VornAppPresetIdVorn = 0,
    VornAppPresetIdCustom = 1,
    VornAppPresetIdMax = 2,
} VornAppPresetId;

typedef struct {
    const char* header_img_path;
    const char* start_anim_path;
    VornTimerProfileId timer_profile_id;
} VornAppGlobalPreset;

extern const VornAppGlobalPreset vorn_app_global_presets[VornAppPresetIdMax];

/** Numbers on the event queue; those below VornCustomEventIndexMax are menu and picker indexes. */
typedef enum : uint32_t {
    VornCustomEventIndexMax = 128,
    VornCustomEventTimerTick = 129,
    VornCustomEventTimerModeChanged = 130,
    VornCustomEventTimerStateChanged = 131,
    VornCustomEventTimerIntervalEnded = 132,
    VornCustomEventTimerPaused = 133,
    VornCustomEventTimerSkip = 134,
    VornCustomEventTimeIncrement = 135,
    VornCustomEventTimeDecrement = 136,
    VornCustomEventStartPressed = 137,
    VornCustomEventStartReleased = 138,
    VornCustomEventStartShortPressed = 139,
    VornCustomEventOkShortPressed = 140,
    VornCustomEventReturnToStart = 141,
    VornCustomEventAnimationCompleted = 142,
    VornCustomEventAppConfigChanged = 143,
    VornCustomEventMax = 144,
} VornCustomEvent;

typedef enum : uint8_t {
    VornApiMessageTypeSetConfig = 0,
    VornApiMessageTypeShowTimer = 1,
    VornApiMessageTypeRequestExit = 2,
} VornApiMessageType;

typedef struct {
    VornApiMessageType type;
    union {
        const VornAppConfig* config;
    } data;
    VornStatus* status; /**< null for a message nobody waits for */
    TekoApiLock lock; /**< null for a message nobody waits for */
} VornApiMessage;

typedef enum : uint8_t {
    VornTransitionTypeDefault = 0,
    VornTransitionTypeAutomatic = 1,
    VornTransitionTypeSkip = 2,
    VornTransitionTypeSelect = 3,
    VornTransitionTypeWork = 4,
    VornTransitionTypeRest = 5,
    VornTransitionTypeWorkDone = 6,
    VornTransitionTypeRestDone = 7,
    VornTransitionTypeEnding = 8,
    VornTransitionTypeMax = 9,
} VornTransitionType;

extern const TransitionOverlayPreset vorn_transitions[VornTransitionTypeMax];

struct VornApp {
    TekoEventLoop* event_loop;
    TekoMessageQueue* input_queue; /**< InputEvent */
    TekoMessageQueue* event_queue; /**< uint32_t, VornCustomEvent or an index */
    TekoMessageQueue* api_queue; /**< VornApiMessage */
    SceneManager* scene_manager;

    VornTimer* vorn_timer;
    FrontDisplaySrv* front_display;
    Audio* audio;
    Gui* gui;
    Updater* updater;
    Loader* loader;

    /** Parent of the scenes' front widgets. */
    Widget* front_window;
    /** Column of nav_bar over back_window. */
    FlexLayout* back_container;
    /** Parent of the scenes' back widgets. */
    Widget* back_window;
    TransitionOverlay* transition_overlay;
    /** The back display's view of a running timer. */
    MirrorCard* timer_card;
    NavBar* nav_bar;

    VornTheme* theme;
    VornAppRunMode run_mode;
    VornAppConfig config;
    VornAppPresetId preset_id;
    /** The timer screen is shown because the timer service asked for it. */
    bool show_timer_requested;

    /** Set once the loop was asked to stop: messages still queued are then answered Aborted. */
    bool is_exiting;
    /** The app thread, whose own sends must not wait for room in its queue. */
    TekoThreadId thread_id;
    struct VornAppDeferred* deferred;
};

VornApp* vorn_alloc(const char* args);
void vorn_free(VornApp* app);

// The scenes' helpers; a null app is fatal.

/** Waits for room without limit. */
void vorn_send_custom_event(VornApp* app, uint32_t event);
/** Drops the event with a warning when there is no room within 2 ticks: for callbacks of other threads. */
void vorn_send_custom_event_nonblocking(VornApp* app, uint32_t event);
/** Covers the front display at once with the frozen old picture. */
void vorn_prepare_transition(VornApp* app, VornTransitionType type);
/** Uncovers the new screen. */
void vorn_start_transition(VornApp* app);
void vorn_push_location(VornApp* app, const char* name);
void vorn_pop_location(VornApp* app);
/** True when the Start scene was on the stack and is now current. */
bool vorn_return_to_start_scene(VornApp* app);
void vorn_exit(VornApp* app);
void vorn_set_priority(VornApp* app, bool active);
/** Blanks only with the "show work only" setting; otherwise always unblanks. */
void vorn_set_front_display_blanking(VornApp* app, bool blank);
/** Takes the configuration and its theme (the default theme when it cannot be read) and announces the change. */
void vorn_set_app_config(VornApp* app, const VornAppConfig* config);
const VornAppGlobalPreset* vorn_get_global_preset(const VornApp* app);
VornTimerProfileId vorn_get_profile_id(const VornApp* app);
void vorn_get_timer_preset(VornApp* app, VornTimerPreset* preset);
void vorn_set_timer_preset(VornApp* app, const VornTimerPreset* preset);

#ifdef __cplusplus
}
#endif
