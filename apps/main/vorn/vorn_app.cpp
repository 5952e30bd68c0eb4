#include "vorn_app_i.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <cstdlib>
#include <cstring>

#define TAG VORN_APP_TAG

extern "C" {

const VornAppGlobalPreset vorn_app_global_presets[VornAppPresetIdMax] = {
    {"/ext/apps_assets/vorn/images/header_vorn_41x16.image",
     "/ext/apps_assets/vorn/animations/start_logo_vorn_41x16.anim", VornTimerProfileIdVorn},
    {"/ext/apps_assets/vorn/images/header_custom_41x16.image",
     "/ext/apps_assets/vorn/animations/start_logo_custom_41x16.anim", VornTimerProfileIdCustom},
};

} // extern "C"

namespace {

TransitionOverlayPreset mask(TransitionOverlayBlendMode blend, uint32_t in_ms, uint32_t out_ms,
                             TransitionOverlayEffect effect, const char* path) {
    TransitionOverlayPreset preset = {};
    preset.type = TransitionOverlayTypeMask;
    preset.blend_mode = blend;
    preset.timings = {in_ms, out_ms};
    preset.effect = effect;
    preset.mask.file_path = path;
    return preset;
}

TransitionOverlayPreset black_fade() {
    TransitionOverlayPreset preset = {};
    preset.type = TransitionOverlayTypeColor;
    preset.blend_mode = TransitionOverlayBlendModeNormal;
    preset.timings = {200, 200};
    preset.effect = TransitionOverlayEffectNone;
    preset.mask.color = Color{0, 0, 0, 0xFF};
    return preset;
}

constexpr TransitionOverlayBlendMode kAdd = TransitionOverlayBlendModeAdd;
constexpr TransitionOverlayEffect kPress = TransitionOverlayEffectPress;
constexpr TransitionOverlayEffect kNone = TransitionOverlayEffectNone;

} // namespace

extern "C" {

const TransitionOverlayPreset vorn_transitions[VornTransitionTypeMax] = {
    black_fade(),
    mask(TransitionOverlayBlendModeMultiply, 340, 340, kNone,
         "/ext/apps_assets/vorn/animations/transition_oval_72x16.anim"),
    mask(kAdd, 250, 250, kNone, "/ext/apps_assets/vorn/animations/transition_skip_72x16.anim"),
    mask(kAdd, 100, 1000, kPress, "/ext/apps_assets/shared/animations/transition_select_72x16.anim"),
    mask(kAdd, 100, 1000, kPress, "/ext/apps_assets/vorn/animations/transition_select_red_72x16.anim"),
    mask(kAdd, 100, 1000, kPress, "/ext/apps_assets/vorn/animations/transition_select_green_72x16.anim"),
    mask(kAdd, 134, 500, kNone, "/ext/apps_assets/vorn/animations/transition_done_vorn_72x16.anim"),
    mask(kAdd, 134, 500, kNone, "/ext/apps_assets/vorn/animations/transition_done_rest_72x16.anim"),
    mask(kAdd, 125, 125, kNone, "/ext/apps_assets/vorn/animations/transition_flash_72x16.anim"),
};

} // extern "C"

// Events the app thread sends itself wait here when the queue is full: a blocking put on its own queue would
// never return, since only this thread empties it.
struct VornAppDeferred {
    uint32_t events[VORN_APP_EVENT_QUEUE_SIZE];
    uint32_t count;
    bool pended;
};

namespace {

constexpr uint32_t kNavBarHeight = 20;
constexpr uint32_t kBackSpacing = 2;

void dispatch_custom_event(VornApp* app, uint32_t event) {
    scene_manager_handle_custom_event(app->scene_manager, event);
}

void drain_event_queue(VornApp* app) {
    uint32_t event = 0;
    while(teko_message_queue_get(app->event_queue, &event, 0) == TekoStatusOk) dispatch_custom_event(app, event);
}

void deliver_deferred(void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornAppDeferred* deferred = app->deferred;
    deferred->pended = false;
    // What was queued before these comes first.
    drain_event_queue(app);
    while(deferred->count) {
        const uint32_t event = deferred->events[0];
        deferred->count--;
        memmove(deferred->events, deferred->events + 1, deferred->count * sizeof(uint32_t));
        dispatch_custom_event(app, event);
    }
}

void send_own_event(VornApp* app, uint32_t event) {
    VornAppDeferred* deferred = app->deferred;
    if(!deferred->count && teko_message_queue_put(app->event_queue, &event, 0) == TekoStatusOk) return;
    bool known = false;
    for(uint32_t i = 0; i < deferred->count; i++) known = known || deferred->events[i] == event;
    if(!known) {
        teko_check(deferred->count < VORN_APP_EVENT_QUEUE_SIZE, "too many deferred events");
        deferred->events[deferred->count++] = event;
    }
    if(!deferred->pended) {
        deferred->pended = true;
        teko_event_loop_pend_callback(app->event_loop, deliver_deferred, app);
    }
}

bool vorn_gui_input_callback(const InputEvent* event, void* context) {
    teko_check(event);
    teko_check(context);
    if(event->key != InputKeyBack || event->type != InputTypeShort) return false;
    auto* app = static_cast<VornApp*>(context);
    // The GUI thread holds its lock here and the app thread may be waiting for it: never wait for room.
    if(teko_message_queue_put(app->input_queue, event, 0) != TekoStatusOk) {
        TEKO_LOG_W(TAG, "Input queue full, Back dropped");
    }
    return true;
}

void input_queue_callback(TekoEventLoopObject, void* context) {
    auto* app = static_cast<VornApp*>(context);
    InputEvent event;
    while(teko_message_queue_get(app->input_queue, &event, 0) == TekoStatusOk) {
        if(event.key == InputKeyBack && event.type == InputTypeShort) {
            scene_manager_handle_back_event(app->scene_manager);
        }
    }
}

void event_queue_callback(TekoEventLoopObject, void* context) {
    drain_event_queue(static_cast<VornApp*>(context));
}

void vorn_api_unlock_message(VornApiMessage* message, VornStatus status) {
    if(!message->lock) return;
    teko_check(message->status);
    *message->status = status;
    api_lock_unlock(message->lock);
}

void vorn_api_queue_callback(TekoEventLoopObject, void* context) {
    auto* app = static_cast<VornApp*>(context);
    VornApiMessage message;
    while(teko_message_queue_get(app->api_queue, &message, 0) == TekoStatusOk) {
        switch(message.type) {
        case VornApiMessageTypeSetConfig:
            vorn_set_app_config(app, message.data.config);
            break;
        case VornApiMessageTypeShowTimer:
            if(scene_manager_get_current_scene_id(app->scene_manager) != VornAppSceneIdTimer) {
                app->show_timer_requested = true;
                scene_manager_next_scene(app->scene_manager, VornAppSceneIdShowTimer);
            }
            break;
        case VornApiMessageTypeRequestExit:
            if(app->run_mode == VornAppRunModeTimer) {
                vorn_exit(app);
            } else {
                send_own_event(app, VornCustomEventReturnToStart);
            }
            break;
        default:
            teko_crash("Invalid VornApiMessageType value");
        }
        vorn_api_unlock_message(&message, VornStatusOk);
        // What came after a request to leave is not served by a screen that is about to go.
        if(app->is_exiting) return;
    }
}

// A late caller then finds the queue full and times out instead of being served by an app that is gone; what
// was already queued is answered Aborted (outside the critical section: answering wakes the caller).
void vorn_api_abort_pending_messages(VornApp* app) {
    VornApiMessage pending[VORN_APP_API_QUEUE_SIZE];
    uint32_t count = 0;
    TEKO_CRITICAL_ENTER();
    while(count < VORN_APP_API_QUEUE_SIZE && teko_message_queue_get(app->api_queue, &pending[count], 0) == TekoStatusOk)
        count++;
    const VornApiMessage empty = {};
    while(teko_message_queue_put(app->api_queue, &empty, 0) == TekoStatusOk) {
    }
    TEKO_CRITICAL_EXIT();
    for(uint32_t i = 0; i < count; i++) vorn_api_unlock_message(&pending[i], VornStatusAborted);
}

void vorn_process_arguments(VornApp* app, const char* args) {
    if(strstr(args, VORN_APP_ARG_TIMER)) app->run_mode = VornAppRunModeTimer;
    if(strstr(args, VORN_APP_ARG_CUSTOM)) app->preset_id = VornAppPresetIdCustom;
}

void build_views(VornApp* app) {
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    gui_layer_add_input_callback(layer, vorn_gui_input_callback, app);
    Widget* front_root = gui_layer_get_root_widget(layer, GuiDisplayIdFront);
    Widget* back_root = gui_layer_get_root_widget(layer, GuiDisplayIdBack);

    app->front_window = widget_alloc(front_root);
    widget_set_width(app->front_window, LV_PCT(100));
    widget_set_height(app->front_window, LV_PCT(100));
    app->transition_overlay = transition_overlay_alloc(front_root);
    transition_overlay_set_pressed_widget(app->transition_overlay, app->front_window);

    app->back_container = flex_layout_alloc(back_root, FlexLayoutTypeColumn);
    flex_layout_set_spacing(app->back_container, kBackSpacing);
    Widget* container = flex_layout_get_base(app->back_container);

    app->nav_bar = nav_bar_alloc(container);
    Widget* nav_bar = nav_bar_get_base(app->nav_bar);
    widget_set_height(nav_bar, kNavBarHeight);
    widget_set_padding(nav_bar, 2, 2, 0, 0);
    flex_layout_set_child_widget_grow(app->back_container, nav_bar, 0);
    nav_bar_set_header_image(app->nav_bar, vorn_get_global_preset(app)->header_img_path);

    app->timer_card = mirror_card_alloc(back_root);
    Widget* card = mirror_card_get_base(app->timer_card);
    widget_set_align(card, AlignCenter);
    widget_set_margin(card, 0, 0, 2, 2);
    widget_set_visible(card, false);
    mirror_card_set_header_text(app->timer_card, "ACTIVE");
    mirror_card_set_footer_secondary_text(app->timer_card, "LEFT");

    app->back_window = widget_alloc(container);
    flex_layout_set_child_widget_grow(app->back_container, app->back_window, 1);
}

void free_views(VornApp* app) {
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), vorn_gui_input_callback);
    transition_overlay_free(app->transition_overlay);
    widget_free(app->front_window);
    mirror_card_free(app->timer_card);
    // The navigation bar and the back window go with their container.
    flex_layout_free(app->back_container);
}

} // namespace

extern "C" {

VornApp* vorn_alloc(const char* args) {
    auto* app = static_cast<VornApp*>(calloc(1, sizeof(VornApp)));
    teko_check(app);
    app->thread_id = teko_thread_get_current_id();
    app->deferred = static_cast<VornAppDeferred*>(calloc(1, sizeof(VornAppDeferred)));
    app->event_loop = teko_event_loop_alloc();
    app->input_queue = teko_message_queue_alloc(VORN_APP_INPUT_QUEUE_SIZE, sizeof(InputEvent));
    app->event_queue = teko_message_queue_alloc(VORN_APP_EVENT_QUEUE_SIZE, sizeof(uint32_t));
    app->api_queue = teko_message_queue_alloc(VORN_APP_API_QUEUE_SIZE, sizeof(VornApiMessage));
    app->scene_manager = scene_manager_alloc(vorn_scenes, VornAppSceneIdMax, app);
    app->vorn_timer = static_cast<VornTimer*>(teko_record_open(RECORD_VORN_TIMER));
    app->front_display = static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY));
    app->audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    app->updater = static_cast<Updater*>(teko_record_open(RECORD_UPDATER));
    app->loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    app->theme = vorn_theme_alloc();

    if(args && args[0]) vorn_process_arguments(app, args);

    gui_lock(app->gui);
    build_views(app);
    gui_unlock(app->gui);

    teko_event_loop_subscribe_message_queue(app->event_loop, app->input_queue, TekoEventLoopEventIn,
                                            input_queue_callback, app);
    teko_event_loop_subscribe_message_queue(app->event_loop, app->event_queue, TekoEventLoopEventIn,
                                            event_queue_callback, app);
    teko_event_loop_subscribe_message_queue(app->event_loop, app->api_queue, TekoEventLoopEventIn,
                                            vorn_api_queue_callback, app);

    teko_record_create(RECORD_VORN_APP, app);

    if(app->run_mode == VornAppRunModeNormal) scene_manager_next_scene(app->scene_manager, VornAppSceneIdStart);
    return app;
}

void vorn_free(VornApp* app) {
    teko_check(app);
    vorn_api_abort_pending_messages(app);
    teko_record_destroy(RECORD_VORN_APP);
    vorn_timer_stop(app->vorn_timer);

    front_display_set_blanked(app->front_display, false);
    scene_manager_free(app->scene_manager);
    gui_lock(app->gui);
    free_views(app);
    gui_unlock(app->gui);

    teko_record_close(RECORD_VORN_TIMER);
    teko_record_close(RECORD_FRONT_DISPLAY);
    teko_record_close(RECORD_AUDIO);
    teko_record_close(RECORD_GUI);
    teko_record_close(RECORD_UPDATER);
    teko_record_close(RECORD_LOADER);

    teko_event_loop_unsubscribe(app->event_loop, app->input_queue);
    teko_event_loop_unsubscribe(app->event_loop, app->event_queue);
    teko_event_loop_unsubscribe(app->event_loop, app->api_queue);
    teko_message_queue_free(app->input_queue);
    teko_message_queue_free(app->event_queue);
    teko_message_queue_free(app->api_queue);
    teko_event_loop_free(app->event_loop);
    vorn_theme_free(app->theme);
    free(app->deferred);
    free(app);
}

int32_t vorn_app(void* args) {
    VornApp* app = vorn_alloc(static_cast<const char*>(args));
    teko_event_loop_run(app->event_loop);
    vorn_free(app);
    return 0;
}

void vorn_send_custom_event(VornApp* app, uint32_t event) {
    teko_check(app);
    if(teko_thread_get_current_id() == app->thread_id) {
        send_own_event(app, event);
        return;
    }
    const TekoStatus status = teko_message_queue_put(app->event_queue, &event, TekoWaitForever);
    teko_check(status == TekoStatusOk);
}

void vorn_send_custom_event_nonblocking(VornApp* app, uint32_t event) {
    teko_check(app);
    const TekoStatus status = teko_message_queue_put(app->event_queue, &event, VORN_APP_EVENT_PUT_TIMEOUT_TICKS);
    if(status == TekoStatusErrorTimeout) {
        TEKO_LOG_W(TAG, "Failed to deliver custom event 0x%lX", static_cast<unsigned long>(event));
        return;
    }
    teko_check(status == TekoStatusOk);
}

void vorn_prepare_transition(VornApp* app, VornTransitionType type) {
    teko_check(app);
    teko_check(type < VornTransitionTypeMax);
    gui_lock(app->gui);
    transition_overlay_set_preset(app->transition_overlay, &vorn_transitions[type]);
    transition_overlay_show(app->transition_overlay);
    gui_unlock(app->gui);
}

void vorn_start_transition(VornApp* app) {
    teko_check(app);
    gui_lock(app->gui);
    transition_overlay_start(app->transition_overlay);
    gui_unlock(app->gui);
}

void vorn_push_location(VornApp* app, const char* name) {
    teko_check(app);
    teko_check(name);
    gui_lock(app->gui);
    nav_bar_push_location(app->nav_bar, name);
    gui_unlock(app->gui);
}

void vorn_pop_location(VornApp* app) {
    teko_check(app);
    gui_lock(app->gui);
    nav_bar_pop_location(app->nav_bar);
    gui_unlock(app->gui);
}

bool vorn_return_to_start_scene(VornApp* app) {
    teko_check(app);
    return scene_manager_search_and_switch_to_previous_scene(app->scene_manager, VornAppSceneIdStart);
}

void vorn_exit(VornApp* app) {
    teko_check(app);
    app->is_exiting = true;
    teko_event_loop_stop(app->event_loop);
}

void vorn_set_priority(VornApp* app, bool active) {
    teko_check(app);
    loader_set_priority(app->loader, active ? VORN_APP_PRIORITY_ACTIVE : VORN_APP_PRIORITY_INACTIVE);
}

void vorn_set_front_display_blanking(VornApp* app, bool blank) {
    teko_check(app);
    front_display_set_blanked(app->front_display, app->config.is_show_work_only_enabled && blank);
}

void vorn_set_app_config(VornApp* app, const VornAppConfig* config) {
    teko_check(app);
    teko_check(config);
    app->config = *config;
    // The name comes from outside (the cloud, a profile file): keep it terminated whatever it held.
    app->config.theme_name[sizeof(app->config.theme_name) - 1] = '\0';
    if(!vorn_theme_read(app->theme, app->config.theme_name)) {
        TEKO_LOG_W(TAG, "Setting default theme");
        vorn_theme_set_default(app->theme);
    }
    send_own_event(app, VornCustomEventAppConfigChanged);
}

const VornAppGlobalPreset* vorn_get_global_preset(const VornApp* app) {
    teko_check(app);
    return &vorn_app_global_presets[app->preset_id];
}

VornTimerProfileId vorn_get_profile_id(const VornApp* app) {
    return vorn_get_global_preset(app)->timer_profile_id;
}

void vorn_get_timer_preset(VornApp* app, VornTimerPreset* preset) {
    teko_check(preset);
    vorn_timer_get_preset(app->vorn_timer, vorn_get_profile_id(app), preset);
}

void vorn_set_timer_preset(VornApp* app, const VornTimerPreset* preset) {
    teko_check(preset);
    vorn_timer_set_preset(app->vorn_timer, vorn_get_profile_id(app), preset);
}

} // extern "C"
