// The running timer on both displays. The timer service's events come through a feed: the hub listener, on the
// service's thread, only keeps the latest values under a lock and raises one flag bit per kind of event, so it
// never waits for the app (which may itself be waiting on the service, or unsubscribing from the hub the service
// is publishing on). The app thread takes the bits and hands each kind to the scene as its custom event.

#include "../vorn_app_i.h"
#include "vorn_scene_run.h"

#include "pause_overlay.h"
#include "timer_indicator.h"
#include "timer_label.h"

#include <core/check.h>
#include <core/event_flag.h>
#include <core/event_loop_timer.h>
#include <core/kernel.h>
#include <core/mutex.h>
#include <core/teko_string.h>

#include <stdio.h>

namespace {

#define ASSETS "/ext/apps_assets/vorn/"

typedef enum : uint8_t {
    TimerIndicatorPresetIdWork = 0,
    TimerIndicatorPresetIdRest = 1,
    TimerIndicatorPresetIdInfiniteWork = 2,
    TimerIndicatorPresetIdMax = 3,
} TimerIndicatorPresetId;

// Order follows TimerIndicatorPresetId. The Infinite entry has a background animation and null
// paths for the rest: with no end there is no progress to draw.
const TimerIndicatorPreset vorn_timer_indicator_presets[TimerIndicatorPresetIdMax] = {
    {{ASSETS "animations/particles_vorn_41x16.anim"},
     {ASSETS "animations/progress_vorn_41x16.anim", ASSETS "images/indicator_mask_41x16.image",
      TimerIndicatorProgressDirectionHorizontal, -38, 0},
     {ASSETS "images/indicator_vorn_41x16.image"}},
    {{ASSETS "animations/particles_rest_41x16.anim"},
     {ASSETS "animations/progress_rest_41x22.anim", ASSETS "images/indicator_mask_41x16.image",
      TimerIndicatorProgressDirectionVertical, -6, 16},
     {ASSETS "images/indicator_rest_41x16.image"}},
    {{ASSETS "animations/indicator_vorn_72x16.anim"},
     {nullptr, nullptr, TimerIndicatorProgressDirectionHorizontal, 0, 0},
     {nullptr}},
};

const TimerIndicatorTransition vorn_timer_indicator_transitions = {
    ASSETS "animations/indicator_vorn_transition_72x16.anim", 666};

// Color is {b, g, r, a}.
const TimerLabelPreset vorn_timer_label_presets[2] = {
    {{{119, 96, 255, 255}, {57, 41, 139, 255}}},
    {{{135, 194, 62, 255}, {68, 99, 29, 255}}},
};

constexpr const char* kSoundTick = ASSETS "sounds/countdown_tick.snd";
constexpr const char* kSoundFinish = ASSETS "sounds/countdown_finish.snd";

// These two must differ: show_label_timer_callback tells from the length that has just run out
// whether the label was hidden or shown.
constexpr uint32_t kLabelHiddenMs = 15000;
constexpr uint32_t kLabelShownMs = 5000;
constexpr uint32_t kPauseClearMs = 100;
constexpr int32_t kAddMinutes = 5;

// One flag bit per kind of service event, in the order the app handles a batch of them: the mode first (it
// decides the transition of the state), the state before the times (a new preset starts its progress at 0), the
// end last (it leaves the scene).
typedef enum : uint32_t {
    FeedKindModeChanged = 0,
    FeedKindStateChanged = 1,
    FeedKindTick = 2,
    FeedKindPaused = 3,
    FeedKindIntervalEnded = 4,
    FeedKindMax = 5,
} FeedKind;

// Subscripted by FeedKind, so the order must match that enum.
const uint32_t feed_events[FeedKindMax] = {
    VornCustomEventTimerModeChanged, VornCustomEventTimerStateChanged,  VornCustomEventTimerTick,
    VornCustomEventTimerPaused,      VornCustomEventTimerIntervalEnded,
};

// Written by the service's thread, read by the app's. Values are overwritten, not queued: three
// ticks before the app gets to run leave one tick with the newest times.
struct TimerFeed {
    TekoMutex* lock;
    TekoEventFlag* pending; // bit n: FeedKind n arrived since the app last took it
    uint32_t published[FeedKindMax]; // counts per kind, so a wake-up for values already taken does nothing
    uint32_t taken[FeedKindMax]; // app thread only
    VornTimerMode mode;
    VornTimerState state;
    uint32_t time_elapsed_s;
    uint32_t time_remaining_s;
    bool is_force_ended;
    bool is_paused;
};

// Apart from feed, whose values are shared, these fields belong to the app thread, so the handlers
// read them without a lock; take is where a value crosses over.
struct VornSceneTimer {
    TimerIndicator* timer_indicator;
    TimerLabel* timer_label;
    PauseOverlay* pause_overlay;
    TekoPubSub* timer_pubsub;
    TekoPubSubSubscription* timer_sub;
    TekoEventLoopTimer* show_label_timer;
    TimerIndicatorPreset custom_preset;
    TekoString* custom_path; // what custom_preset points at
    VornTimerMode timer_mode;
    VornTimerMode prev_timer_mode;
    VornTimerState timer_state;
    uint32_t time_elapsed_s;
    uint32_t time_remaining_s;
    bool is_custom_theme;
    bool is_paused;
    bool is_force_ended;
    // Set when a mode change leaves Infinite. It selects the moving transition in
    // handle_state_changed and keeps the label in view there; with a custom theme in Work, the
    // next resume clears it.
    bool is_mode_transition;
    TimerFeed feed;
};

VornSceneTimer* data_of(VornApp* app) {
    return reinterpret_cast<VornSceneTimer*>(scene_manager_get_scene_data(app->scene_manager, VornAppSceneIdTimer));
}

// Timer service thread: copy, mark, return.
void hub_callback(const void* message, void* context) {
    teko_check(message && context);
    auto* scene = static_cast<VornSceneTimer*>(context);
    const auto* event = static_cast<const VornTimerEvent*>(message);
    TimerFeed& feed = scene->feed;
    FeedKind kind;
    teko_mutex_acquire(feed.lock, TekoWaitForever);
    switch(event->type) {
    case VornTimerEventTypeTick:
        feed.time_elapsed_s = event->tick.time_elapsed_s;
        feed.time_remaining_s = event->tick.time_remaining_s;
        kind = FeedKindTick;
        break;
    case VornTimerEventTypeModeChanged:
        feed.mode = event->mode;
        kind = FeedKindModeChanged;
        break;
    case VornTimerEventTypeStateChanged:
        feed.state = event->state;
        kind = FeedKindStateChanged;
        break;
    case VornTimerEventTypeIntervalEnded:
        feed.is_force_ended = event->is_forced;
        kind = FeedKindIntervalEnded;
        break;
    case VornTimerEventTypePaused:
        feed.is_paused = event->is_paused;
        kind = FeedKindPaused;
        break;
    // An event of another type leaves before kind is read, since it has no value yet.
    default:
        teko_mutex_release(feed.lock);
        return;
    }
    feed.published[kind]++;
    teko_mutex_release(feed.lock);
    // Raised after the lock is free, so the app does not wake up straight into a held lock. The
    // app may take the value in between; the late bit then finds nothing fresh and is ignored.
    teko_event_flag_set(feed.pending, 1u << kind);
}

// App thread: the latest values of one kind become the scene's; false when they were taken already.
bool take(VornSceneTimer* scene, FeedKind kind) {
    TimerFeed& feed = scene->feed;
    teko_mutex_acquire(feed.lock, TekoWaitForever);
    // Published 7 against taken 4 is one fresh value standing for three events; 7 against 7 is a
    // wake-up already served. Testing for inequality also holds when the counter wraps.
    const bool fresh = feed.published[kind] != feed.taken[kind];
    feed.taken[kind] = feed.published[kind];
    if(!fresh) {
        teko_mutex_release(feed.lock);
        return false;
    }
    switch(kind) {
    case FeedKindTick:
        scene->time_elapsed_s = feed.time_elapsed_s;
        scene->time_remaining_s = feed.time_remaining_s;
        break;
    case FeedKindModeChanged:
        // Runs for a fresh event only: a second pass with the same value would make
        // prev_timer_mode equal timer_mode and lose the mode the run came from.
        scene->prev_timer_mode = scene->timer_mode;
        scene->timer_mode = feed.mode;
        break;
    case FeedKindStateChanged:
        scene->timer_state = feed.state;
        break;
    case FeedKindIntervalEnded:
        scene->is_force_ended = feed.is_force_ended;
        break;
    case FeedKindPaused:
        scene->is_paused = feed.is_paused;
        break;
    default:
        break;
    }
    teko_mutex_release(feed.lock);
    return true;
}

void feed_callback(TekoEventLoopObject object, void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneTimer* scene = data_of(app);
    TekoEventFlag* pending = static_cast<TekoEventFlag*>(object);
    // The bits are cleared before the values are read, so an event that comes in during the loop
    // raises its bit again and gets another call.
    const uint32_t bits = teko_event_flag_clear(pending, TEKO_EVENT_FLAG_BITS);
    // Counts up through FeedKind, which gives the order of handling: bits 1, 2 and 4 set means the
    // state, then the tick, then the end.
    for(uint32_t kind = 0; kind < FeedKindMax; kind++) {
        if(!(bits & (1u << kind)) || !take(scene, FeedKind(kind))) continue;
        scene_manager_handle_custom_event(app->scene_manager, feed_events[kind]);
        // A handler may leave the scene; what is left of the batch is then not the next scene's.
        if(scene_manager_get_current_scene_id(app->scene_manager) != VornAppSceneIdTimer) return;
    }
}

bool has_label_tweaks(const VornSceneTimer* scene) {
    return scene->is_custom_theme && scene->timer_state == VornTimerStateWork;
}

// Work running gives priority on and blanking off; Rest running gives both on; paused or idle
// gives priority off and blanking on.
void update_activity(VornApp* app, const VornSceneTimer* scene) {
    const bool running = scene->timer_state != VornTimerStateIdle && !scene->is_paused;
    vorn_set_priority(app, running);
    vorn_set_front_display_blanking(app, !(scene->timer_state == VornTimerStateWork && !scene->is_paused));
}

void apply_theme(VornApp* app, VornSceneTimer* scene) {
    VornThemeInfo info;
    vorn_theme_get_info(app->theme, &info);
    // A theme that is not the default but has no background path counts as default here, so the
    // built-in presets are used.
    scene->is_custom_theme = !vorn_theme_is_default(app->theme) && info.bg_path && info.bg_path[0];
    if(!scene->is_custom_theme) return;
    // The preset keeps a bare pointer, so the path is copied into a string the scene owns until
    // on_exit.
    teko_string_set_str(scene->custom_path, info.bg_path);
    scene->custom_preset = {};
    const char* path = teko_string_get_cstr(scene->custom_path);
    // An image becomes the foreground and an animation the background; the paths not set stay null
    // from the reset above.
    switch(info.bg_type) {
    case VornThemeFileTypeImage:
        scene->custom_preset.foreground_config.image_path = path;
        break;
    case VornThemeFileTypeAnim:
        scene->custom_preset.background_config.anim_path = path;
        break;
    default:
        teko_crash("Invalid VornThemeFileType value");
    }
}

// In Work the custom theme comes before the mode, so it also replaces the Infinite look. Idle
// gives null, and the caller then leaves the indicator as it is.
const TimerIndicatorPreset* indicator_preset_of(const VornSceneTimer* scene) {
    switch(scene->timer_state) {
    case VornTimerStateWork:
        if(scene->is_custom_theme) return &scene->custom_preset;
        return &vorn_timer_indicator_presets[scene->timer_mode == VornTimerModeInfinite
                                                 ? TimerIndicatorPresetIdInfiniteWork
                                                 : TimerIndicatorPresetIdWork];
    case VornTimerStateRest:
        return &vorn_timer_indicator_presets[TimerIndicatorPresetIdRest];
    default:
        return nullptr;
    }
}

const TimerLabelPreset* label_preset_of(const VornSceneTimer* scene) {
    switch(scene->timer_state) {
    case VornTimerStateWork:
        return &vorn_timer_label_presets[0];
    case VornTimerStateRest:
        return &vorn_timer_label_presets[1];
    default:
        return nullptr;
    }
}

// Under the GUI lock.
void show_label_for(VornSceneTimer* scene, uint32_t interval_ms, bool show) {
    if(show) timer_label_show(scene->timer_label, true);
    else timer_label_hide(scene->timer_label, true);
    // Starting the one-shot timer again replaces the wait in progress, so a time key pressed
    // during the hidden phase begins a full five seconds of label.
    teko_event_loop_timer_start(scene->show_label_timer, interval_ms);
}

void show_label_timer_callback(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneTimer* scene = data_of(app);
    // The interval that has run out names the phase that is over: after 15000 hidden the label
    // shows for 5000, then hides for 15000, and so on until the timer is stopped.
    const uint32_t interval = teko_event_loop_timer_get_interval(scene->show_label_timer);
    gui_lock(app->gui);
    if(interval == kLabelHiddenMs) show_label_for(scene, kLabelShownMs, true);
    else if(interval == kLabelShownMs) show_label_for(scene, kLabelHiddenMs, false);
    else teko_crash("Illegal timer label interval");
    gui_unlock(app->gui);
}

bool input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    if(event->type != InputTypeShort) return false;
    uint32_t custom;
    switch(event->key) {
    case InputKeyUp:
        custom = VornCustomEventTimeIncrement;
        break;
    case InputKeyDown:
        custom = VornCustomEventTimeDecrement;
        break;
    case InputKeyOk:
        custom = VornCustomEventTimerSkip;
        break;
    case InputKeyStart:
        custom = VornCustomEventStartShortPressed;
        break;
    default:
        return false;
    }
    vorn_send_custom_event_nonblocking(static_cast<VornApp*>(context), custom);
    return true;
}

void handle_tick(VornApp* app, VornSceneTimer* scene) {
    const uint32_t elapsed = scene->time_elapsed_s;
    const uint32_t remaining = scene->time_remaining_s;
    // Added in 64 bits, since two large 32-bit counts could wrap and give a wrong share.
    const uint64_t total = uint64_t(elapsed) + remaining;
    char footer[24];
    // 3725 seconds gives 1:02:05 and 3599 gives 59:59; at exactly 3600 the hour appears as
    // 1:00:00.
    if(remaining >= 3600) {
        snprintf(footer, sizeof footer, "%lu:%02lu:%02lu", (unsigned long)(remaining / 3600),
                 (unsigned long)(remaining / 60 % 60), (unsigned long)(remaining % 60));
    } else {
        snprintf(footer, sizeof footer, "%02lu:%02lu", (unsigned long)(remaining / 60),
                 (unsigned long)(remaining % 60));
    }
    gui_lock(app->gui);
    // 300 elapsed and 900 remaining gives 0.25. Both at zero would divide by zero, so that case is
    // set to 0.
    timer_indicator_set_progress(scene->timer_indicator, total ? float(double(elapsed) / double(total)) : 0.0f);
    timer_label_set_time(scene->timer_label, remaining);
    mirror_card_set_footer_primary_text(app->timer_card, footer);
    // With a custom theme the label may be hidden; the 5000 ms started at three seconds left cover
    // the rest of the countdown. The exact match keeps later ticks from starting it again.
    if(has_label_tweaks(scene) && remaining == 3) show_label_for(scene, kLabelShownMs, true);
    gui_unlock(app->gui);
    if(scene->timer_mode == VornTimerModeInfinite) return;
    // Played after the GUI lock is released. Ticks at 3, 2 and 1 seconds left sound the tick, 0
    // the finish; an Infinite run has returned above.
    if(remaining == 0) audio_play_file(app->audio, kSoundFinish);
    else if(remaining <= 3) audio_play_file(app->audio, kSoundTick);
}

// take has just moved the old mode to prev_timer_mode. The first event of the scene finds
// VornTimerModeMax there and so is no transition; Infinite followed by Simple is one.
void handle_mode_changed(VornApp* app, VornSceneTimer* scene) {
    // An Infinite run that AddTime turned into a Simple one.
    scene->is_mode_transition = scene->prev_timer_mode == VornTimerModeInfinite;
    const bool counted = scene->timer_mode != VornTimerModeInfinite;
    gui_lock(app->gui);
    if(counted) timer_label_show(scene->timer_label, false);
    else timer_label_hide(scene->timer_label, false);
    mirror_card_set_show_footer(app->timer_card, counted);
    gui_unlock(app->gui);
}

void handle_state_changed(VornApp* app, VornSceneTimer* scene) {
    const bool tweaks = has_label_tweaks(scene);
    const TimerIndicatorPreset* preset = indicator_preset_of(scene);
    const TimerIndicatorTransition* transition =
        (!tweaks && scene->is_mode_transition) ? &vorn_timer_indicator_transitions : nullptr;
    const TimerLabelPreset* label_preset = label_preset_of(scene);
    Widget* label = timer_label_get_base(scene->timer_label);
    gui_lock(app->gui);
    if(preset) timer_indicator_set_preset(scene->timer_indicator, preset, transition);
    // The label slides in from its own width to 0 in the same time as the indicator's transition,
    // so the two end together.
    if(transition) animate_pos_x(label, widget_get_width(label), 0, transition->duration_ms);
    if(label_preset) {
        timer_label_set_preset(scene->timer_label, label_preset);
        if(tweaks) {
            timer_label_enable_background(scene->timer_label, true);
            // A new Work state under a custom theme starts with the label hidden for 15 seconds.
            // After a mode transition handle_mode_changed has just shown it, and it stays.
            if(!scene->is_mode_transition) {
                timer_label_hide(scene->timer_label, false);
                teko_event_loop_timer_start(scene->show_label_timer, kLabelHiddenMs);
            }
        } else {
            timer_label_enable_background(scene->timer_label, false);
            // An Infinite run has no time to show.
            if(scene->timer_mode != VornTimerModeInfinite) timer_label_show(scene->timer_label, false);
            teko_event_loop_timer_stop(scene->show_label_timer);
        }
    }
    gui_unlock(app->gui);
    update_activity(app, scene);
}

void handle_paused(VornApp* app, VornSceneTimer* scene) {
    const bool paused = scene->is_paused;
    const bool tweaks = has_label_tweaks(scene);
    Widget* overlay = transition_overlay_get_base(app->transition_overlay);
    if(paused) {
        gui_lock(app->gui);
        const bool covering = widget_is_visible(overlay);
        if(covering) widget_set_visible(overlay, false);
        // Hiding the overlay takes effect once the GUI thread has drawn, so the lock is released
        // before the wait; waiting with it held would keep the old picture on the display.
        gui_unlock(app->gui);
        // The pause picture is taken from the display: let it show the timer again first.
        if(covering) teko_delay_ms(kPauseClearMs);
    }
    gui_lock(app->gui);
    pause_overlay_show(scene->pause_overlay, paused);
    mirror_card_set_show_header(app->timer_card, !paused);
    timer_indicator_enable_animations(scene->timer_indicator, !paused);
    if(paused || !tweaks) {
        teko_event_loop_timer_stop(scene->show_label_timer);
    } else if(scene->is_mode_transition) {
        // The first resume after a mode transition uses up the flag and leaves the label on; later
        // resumes start the hidden phase.
        scene->is_mode_transition = false;
    } else {
        show_label_for(scene, kLabelHiddenMs, false);
    }
    gui_unlock(app->gui);
    update_activity(app, scene);
}

void handle_interval_ended(VornApp* app, VornSceneTimer* scene) {
    VornTransitionType transition = VornTransitionTypeWorkDone;
    // A forced end counts before the state: a skipped Rest gets Skip, a Rest that ran out
    // RestDone, and a Work that ran out WorkDone.
    if(scene->is_force_ended) transition = VornTransitionTypeSkip;
    else if(scene->timer_state == VornTimerStateRest) transition = VornTransitionTypeRestDone;
    vorn_prepare_transition(app, transition);
    vorn_set_front_display_blanking(app, true);
    VornAppSceneId next = VornAppSceneIdFinish;
    if(scene->timer_mode == VornTimerModeInterval) {
        // A state from the same batch has been applied before the end is handled: Idle here means
        // the series is over, any other state leads to Progress. Simple and Infinite runs go to
        // Finish.
        next = scene->timer_state == VornTimerStateIdle ? VornAppSceneIdEnding : VornAppSceneIdProgress;
    }
    scene_manager_next_scene(app->scene_manager, next);
}

// Back on a paused run resumes it and stays here; a second Back, once the run is on again, stops
// it and leaves.
void handle_back(VornApp* app, VornSceneTimer* scene) {
    if(scene->is_paused) {
        vorn_timer_toggle(app->vorn_timer);
        return;
    }
    vorn_timer_stop(app->vorn_timer);
    vorn_set_front_display_blanking(app, false);
    vorn_scene_run_leave(app);
}

void on_enter(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneTimer* scene = data_of(app);
    *scene = {};
    // VornTimerModeMax stands for no mode heard yet; it is none of the real modes, so the first
    // announcement cannot look like a run leaving Infinite.
    scene->timer_mode = VornTimerModeMax;
    scene->prev_timer_mode = VornTimerModeMax;
    scene->feed.mode = VornTimerModeMax;
    scene->custom_path = teko_string_alloc();
    updater_pause_autoupdates(app->updater);
    apply_theme(app, scene);

    gui_lock(app->gui);
    gui_layer_add_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback, app);
    scene->timer_indicator = timer_indicator_alloc(app->front_window);
    scene->timer_label = timer_label_alloc(app->front_window);
    widget_set_align(timer_label_get_base(scene->timer_label), AlignTopRight);
    timer_label_hide(scene->timer_label, false);
    scene->pause_overlay = pause_overlay_alloc(app->front_window);
    widget_set_visible(mirror_card_get_base(app->timer_card), true);
    mirror_card_set_show_header(app->timer_card, true);
    gui_unlock(app->gui);

    // The lock and the flag come before the subscription, because hub_callback uses both and may
    // run on the service's thread as soon as it is subscribed.
    scene->feed.lock = teko_mutex_alloc(TekoMutexTypeNormal);
    scene->feed.pending = teko_event_flag_alloc();
    teko_event_loop_subscribe_event_flag(app->event_loop, scene->feed.pending, TekoEventLoopEventIn, feed_callback,
                                         app);
    scene->timer_pubsub = vorn_timer_get_pubsub(app->vorn_timer);
    // Subscribed before the run is started below, so that the announcements of its mode and state
    // are not missed.
    scene->timer_sub = teko_pubsub_subscribe(scene->timer_pubsub, hub_callback, scene);
    scene->show_label_timer =
        teko_event_loop_timer_alloc(app->event_loop, show_label_timer_callback, TekoEventLoopTimerTypeOnce, app);

    // The timer service announces the run it brought us up for; otherwise the run starts, or resumes.
    if(!app->show_timer_requested) vorn_timer_start(app->vorn_timer, vorn_get_profile_id(app));
    vorn_start_transition(app);
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneTimer* scene = data_of(app);
    if(event->type == SceneManagerEventTypeBack) {
        handle_back(app, scene);
        return true;
    }
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case VornCustomEventTimerTick:
        handle_tick(app, scene);
        break;
    case VornCustomEventTimerModeChanged:
        handle_mode_changed(app, scene);
        break;
    case VornCustomEventTimerStateChanged:
        handle_state_changed(app, scene);
        break;
    case VornCustomEventTimerIntervalEnded:
        handle_interval_ended(app, scene);
        break;
    case VornCustomEventTimerPaused:
        handle_paused(app, scene);
        break;
    case VornCustomEventTimerSkip:
        // Skip is for a running Interval series; a Simple, Infinite, paused or idle timer ignores
        // the key.
        if(scene->timer_mode == VornTimerModeInterval && !scene->is_paused &&
           scene->timer_state != VornTimerStateIdle) {
            vorn_prepare_transition(app, VornTransitionTypeSkip);
            vorn_start_transition(app);
            vorn_timer_skip(app->vorn_timer);
        }
        break;
    case VornCustomEventTimeIncrement:
    case VornCustomEventTimeDecrement:
        // Brings the label up for five seconds, so the user sees the changed time.
        if(has_label_tweaks(scene)) {
            gui_lock(app->gui);
            show_label_for(scene, kLabelShownMs, true);
            gui_unlock(app->gui);
        }
        vorn_timer_add_time(app->vorn_timer, event->event == VornCustomEventTimeIncrement ? kAddMinutes : -kAddMinutes);
        break;
    case VornCustomEventStartShortPressed:
        // The scene changes nothing itself: the pause comes back as an event, and handle_paused
        // updates the screen.
        vorn_timer_toggle(app->vorn_timer);
        break;
    case VornCustomEventReturnToStart:
        vorn_prepare_transition(app, VornTransitionTypeAutomatic);
        teko_check(vorn_return_to_start_scene(app), "No Start scene to return to");
        break;
    case VornCustomEventAppConfigChanged:
        apply_theme(app, scene);
        break;
    default:
        break;
    }
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornSceneTimer* scene = data_of(app);
    // Cleared so that the next entry, unless asked for by the service again, starts the run
    // itself.
    app->show_timer_requested = false;
    vorn_set_priority(app, false);
    // Goes before the label is freed, as its callback shows and hides the label.
    teko_event_loop_timer_free(scene->show_label_timer);
    // Returns once a publication in progress is over: no listener call follows.
    teko_pubsub_unsubscribe(scene->timer_pubsub, scene->timer_sub);
    teko_event_loop_unsubscribe(app->event_loop, scene->feed.pending);
    // Also from the flag's own callback: once unsubscribed, the loop no longer looks at it.
    teko_event_flag_free(scene->feed.pending);
    // hub_callback and take use this lock; with both subscriptions gone neither runs any more.
    teko_mutex_free(scene->feed.lock);
    scene->is_force_ended = false;
    scene->is_paused = false;

    gui_lock(app->gui);
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    mirror_card_set_show_header(app->timer_card, false);
    mirror_card_set_show_footer(app->timer_card, false);
    timer_indicator_free(scene->timer_indicator);
    timer_label_free(scene->timer_label);
    pause_overlay_free(scene->pause_overlay);
    gui_unlock(app->gui);

    // After the indicator, whose custom preset points into this string.
    teko_string_free(scene->custom_path);
    *scene = {};
    updater_resume_autoupdates(app->updater);
}

} // namespace

extern "C" {

const Scene vorn_scene_timer = {on_enter, on_exit, on_event, sizeof(VornSceneTimer)};

} // extern "C"
