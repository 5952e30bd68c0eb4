#include "js_app_launcher_i.h"

#include "apps_menu_control.h"

#include <desktop.h>
#include <flex_layout.h>
#include <gui.h>
#include <input.h>
#include <js_app/js_app_registry.h>
#include <loader.h>
#include <nav_bar.h>
#include <storage.h>
#include <web_server.h>
#include <widget.h>

#include <core/check.h>
#include <core/critical.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>

#include <cstring>
#include <new>

#define TAG JS_APP_LAUNCHER_TAG

namespace {

constexpr const char* kBarImage = "/ext/apps_assets/shared/images/apps_menu_back_12x12.image";
constexpr uint32_t kInputDepth = 8;
constexpr uint32_t kEventDepth = 8;
constexpr uint32_t kApiDepth = 2;

const SceneArray kScenes[JsAppLauncherSceneCount] = {
    &js_app_launcher_scene_start,  &js_app_launcher_scene_run,       &js_app_launcher_scene_setup,
    &js_app_launcher_scene_status, &js_app_launcher_scene_web_setup,
};

// Sends one message and waits for the launcher's answer; the launcher answers every message it takes, and
// those left when it ends with Aborted.
JsAppLauncherStatus send_api_message(JsAppLauncherApiMessage* message) {
    auto* launcher = static_cast<JsAppLauncher*>(
        teko_record_open_ex(RECORD_JS_APP_LAUNCHER, teko_ms_to_ticks(JS_APP_LAUNCHER_API_TIMEOUT_MS)));
    if(!launcher) return JsAppLauncherStatusNotRunning;
    JsAppLauncherStatus status = JsAppLauncherStatusError;
    message->status = &status;
    message->lock = teko_event_flag_alloc();
    const TekoStatus put =
        teko_message_queue_put(launcher->api_queue, message, teko_ms_to_ticks(JS_APP_LAUNCHER_API_TIMEOUT_MS));
    if(put == TekoStatusOk) {
        teko_event_flag_wait(message->lock, 1u, TekoFlagWaitAny, TekoWaitForever);
    } else {
        teko_check(put == TekoStatusErrorTimeout, "launcher API queue");
        status = JsAppLauncherStatusTimeout;
    }
    teko_event_flag_free(message->lock);
    teko_record_close(RECORD_JS_APP_LAUNCHER);
    return status;
}

void answer(const JsAppLauncherApiMessage& message, JsAppLauncherStatus status) {
    *message.status = status;
    teko_event_flag_set(message.lock, 1u);
}

void api_queue_callback(TekoEventLoopObject, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    JsAppLauncherApiMessage message;
    if(teko_message_queue_get(launcher->api_queue, &message, 0) != TekoStatusOk) return;
    switch(message.type) {
    case JsAppLauncherApiMessageTypeStop:
        if(message.data.mode == JsAppLauncherStopModeForget) apps_menu_forget_current_app();
        teko_event_loop_stop(launcher->event_loop);
        answer(message, JsAppLauncherStatusOk);
        break;
    case JsAppLauncherApiMessageTypeGetAppId:
        if(launcher->js_app) {
            teko_string_set_str(message.data.app_id, launcher->app_id);
            answer(message, JsAppLauncherStatusOk);
        } else {
            teko_string_reset(message.data.app_id);
            answer(message, JsAppLauncherStatusNotRunning);
        }
        break;
    default:
        teko_crash("launcher API message type");
    }
}

// The queue ends answered: what waits is told Aborted, and the queue is filled so that later senders time out
// at their put instead of waiting for an answer that never comes.
void close_api_queue(JsAppLauncher* launcher) {
    TEKO_CRITICAL_ENTER();
    JsAppLauncherApiMessage message;
    while(teko_message_queue_get(launcher->api_queue, &message, 0) == TekoStatusOk) {
        if(message.type != JsAppLauncherApiMessageTypeInvalid) answer(message, JsAppLauncherStatusAborted);
    }
    const JsAppLauncherApiMessage empty = {};
    while(teko_message_queue_put(launcher->api_queue, &empty, 0) == TekoStatusOk) {
    }
    TEKO_CRITICAL_EXIT();
}

// GUI thread: only Back's press and short press travel to the launcher; the rest is for the scenes' widgets and
// the app's own listener.
bool input_callback(const InputEvent* event, void* context) {
    if(event->key != InputKeyBack || (event->type != InputTypePress && event->type != InputTypeShort)) return false;
    auto* launcher = static_cast<JsAppLauncher*>(context);
    // The launcher thread may be waiting for the GUI lock this thread holds (a scene being built or torn down):
    // a full queue drops the key rather than hold the GUI.
    if(teko_message_queue_put(launcher->input_queue, event, 0) != TekoStatusOk) {
        TEKO_LOG_W(TAG, "Input queue full, Back dropped");
    }
    return true;
}

void input_queue_callback(TekoEventLoopObject, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    InputEvent event;
    while(teko_message_queue_get(launcher->input_queue, &event, 0) == TekoStatusOk) {
        if(event.type == InputTypePress) {
            if(event.sequence_source == 0) launcher->input_sequence_num = event.sequence_number;
            continue;
        }
        // A short press counts only when its press was seen here: a Back that began on the screen before the
        // launcher's (the long Back that stopped the program, say) does not leave the start screen too.
        const bool counted = event.sequence_number == launcher->input_sequence_num || event.sequence_source == 1;
        if(!counted) continue;
        if(!scene_manager_handle_back_event(launcher->scene_manager)) {
            apps_menu_forget_current_app();
            teko_event_loop_stop(launcher->event_loop);
            return;
        }
    }
}

void event_queue_callback(TekoEventLoopObject, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    uint32_t event = 0;
    while(teko_message_queue_get(launcher->event_queue, &event, 0) == TekoStatusOk) {
        scene_manager_handle_custom_event(launcher->scene_manager, event);
    }
}

JsAppLauncherShowStatus open_app(JsAppLauncher* launcher, const char* argument) {
    if(!js_app_launcher_parse_argument(argument, launcher->app_id, &launcher->start_mode)) {
        return JsAppLauncherShowStatusLoadFailed;
    }
    launcher->js_app = js_app_registry_get_app(launcher->app_id);
    if(!launcher->js_app) return JsAppLauncherShowStatusLoadFailed;
    if(!js_app_get_info(launcher->js_app, &launcher->js_app_info)) return JsAppLauncherShowStatusLoadFailed;
    if(!web_server_is_api_version_compatible(&launcher->js_app_info.manifest.api_version)) {
        return JsAppLauncherShowStatusApiVersionMismatch;
    }
    JsAppSettingsStorageStatus storage_status = JsAppSettingsStorageStatusOk;
    launcher->settings_storage = js_app_settings_storage_alloc(launcher->app_id, &storage_status);
    if(storage_status == JsAppSettingsStorageStatusSchemaMissing) return JsAppLauncherShowStatusNone;
    return js_app_launcher_status_from_storage(storage_status);
}

JsAppLauncher* launcher_alloc(const char* argument) {
    auto* launcher = new(std::nothrow) JsAppLauncher();
    teko_check(launcher);
    launcher->event_loop = teko_event_loop_alloc();
    launcher->input_queue = teko_message_queue_alloc(kInputDepth, sizeof(InputEvent));
    launcher->event_queue = teko_message_queue_alloc(kEventDepth, sizeof(uint32_t));
    launcher->api_queue = teko_message_queue_alloc(kApiDepth, sizeof(JsAppLauncherApiMessage));
    launcher->scene_manager = scene_manager_alloc(kScenes, JsAppLauncherSceneCount, launcher);
    launcher->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    launcher->input_sequence_num = UINT32_MAX;
    launcher->settings_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    teko_record_create(RECORD_JS_APP_LAUNCHER, launcher);

    launcher->show_status = open_app(launcher, argument);
    if(launcher->show_status != JsAppLauncherShowStatusNone) {
        // Nothing of a failed app is kept, and the apps menu does not bring it back.
        if(launcher->settings_storage) js_app_settings_storage_free(launcher->settings_storage);
        launcher->settings_storage = nullptr;
        if(launcher->js_app) js_app_free(launcher->js_app);
        launcher->js_app = nullptr;
        apps_menu_forget_current_app();
    }

    gui_lock(launcher->gui);
    GuiLayer* layer = gui_get_layer(launcher->gui, GuiLayerIdMain);
    gui_layer_add_input_callback(layer, input_callback, launcher);
    launcher->front_window = widget_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdFront));
    widget_set_width(launcher->front_window, LV_PCT(100));
    widget_set_height(launcher->front_window, LV_PCT(100));
    launcher->back_container =
        flex_layout_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdBack), FlexLayoutTypeColumn);
    Widget* column = flex_layout_get_base(launcher->back_container);
    launcher->nav_bar = nav_bar_alloc(column);
    nav_bar_set_header_image(launcher->nav_bar, kBarImage);
    Widget* bar = nav_bar_get_base(launcher->nav_bar);
    widget_set_height(bar, 14);
    widget_set_margin(bar, 1, 0, 0, 2);
    flex_layout_set_child_widget_grow(launcher->back_container, bar, 0);
    launcher->back_window = widget_alloc(column);
    flex_layout_set_child_widget_grow(launcher->back_container, launcher->back_window, 1);
    if(launcher->js_app) nav_bar_push_location(launcher->nav_bar, launcher->js_app_info.manifest.name);
    gui_unlock(launcher->gui);

    teko_event_loop_subscribe_message_queue(launcher->event_loop, launcher->input_queue, TekoEventLoopEventIn,
                                            input_queue_callback, launcher);
    teko_event_loop_subscribe_message_queue(launcher->event_loop, launcher->event_queue, TekoEventLoopEventIn,
                                            event_queue_callback, launcher);
    teko_event_loop_subscribe_message_queue(launcher->event_loop, launcher->api_queue, TekoEventLoopEventIn,
                                            api_queue_callback, launcher);
    if(launcher->show_status != JsAppLauncherShowStatusNone) {
        scene_manager_next_scene(launcher->scene_manager, JsAppLauncherSceneStatus);
    } else if(launcher->start_mode == JsAppLauncherStartModeResume) {
        const uint32_t both[] = {JsAppLauncherSceneStart, JsAppLauncherSceneRun};
        scene_manager_next_scenes(launcher->scene_manager, both, 2);
    } else {
        scene_manager_next_scene(launcher->scene_manager, JsAppLauncherSceneStart);
    }
    return launcher;
}

void launcher_free(JsAppLauncher* launcher) {
    close_api_queue(launcher);
    teko_record_destroy(RECORD_JS_APP_LAUNCHER);
    // The scenes' exits stop the program and clear its drawing.
    scene_manager_free(launcher->scene_manager);
    teko_event_loop_unsubscribe(launcher->event_loop, launcher->input_queue);
    teko_event_loop_unsubscribe(launcher->event_loop, launcher->event_queue);
    teko_event_loop_unsubscribe(launcher->event_loop, launcher->api_queue);
    if(launcher->settings_storage) js_app_settings_storage_free(launcher->settings_storage);
    if(launcher->js_app) js_app_free(launcher->js_app);
    gui_lock(launcher->gui);
    gui_layer_remove_input_callback(gui_get_layer(launcher->gui, GuiLayerIdMain), input_callback);
    widget_free(launcher->front_window);
    flex_layout_free(launcher->back_container);
    gui_unlock(launcher->gui);
    teko_record_close(RECORD_GUI);
    teko_mutex_free(launcher->settings_mutex);
    teko_message_queue_free(launcher->input_queue);
    teko_message_queue_free(launcher->event_queue);
    teko_message_queue_free(launcher->api_queue);
    teko_event_loop_free(launcher->event_loop);
    delete launcher;
}

} // namespace

void js_app_launcher_post_event(JsAppLauncher* launcher, uint32_t event, bool from_gui) {
    const uint32_t timeout = from_gui ? 0 : teko_ms_to_ticks(JS_APP_LAUNCHER_EVENT_TIMEOUT_MS);
    if(teko_message_queue_put(launcher->event_queue, &event, timeout) != TekoStatusOk) {
        TEKO_LOG_E(TAG, "Failed to put an item into event queue.");
    }
}

void js_app_launcher_push_location(JsAppLauncher* launcher, const char* location) {
    gui_lock(launcher->gui);
    nav_bar_push_location(launcher->nav_bar, location);
    gui_unlock(launcher->gui);
}

void js_app_launcher_pop_locations(JsAppLauncher* launcher, size_t count) {
    gui_lock(launcher->gui);
    nav_bar_pop_locations(launcher->nav_bar, count);
    gui_unlock(launcher->gui);
}

void js_app_launcher_set_bar_visible(JsAppLauncher* launcher, bool visible) {
    gui_lock(launcher->gui);
    widget_set_visible(nav_bar_get_base(launcher->nav_bar), visible);
    gui_unlock(launcher->gui);
}

void js_app_launcher_show_status(JsAppLauncher* launcher, JsAppLauncherShowStatus status) {
    launcher->show_status = status;
    scene_manager_replace_current_scene(launcher->scene_manager, JsAppLauncherSceneStatus);
}

extern "C" {

JsAppLauncherStatus js_app_launcher_start(const char* app_id, JsAppLauncherStartMode mode) {
    teko_check(app_id);
    teko_check(mode == JsAppLauncherStartModeShowMenu || mode == JsAppLauncherStartModeResume);
    if(strlen(app_id) > JS_APP_LAUNCHER_APP_ID_MAX) return JsAppLauncherStatusInvalidAppId;
    char argument[JS_APP_LAUNCHER_APP_ID_MAX + 2];
    snprintf(argument, sizeof(argument), "%s%s", app_id, mode == JsAppLauncherStartModeResume ? "+" : "");
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    const size_t priority = loader_get_priority(loader);
    teko_record_close(RECORD_LOADER);
    if(priority > JS_APP_LAUNCHER_PRIORITY_MAX) return JsAppLauncherStatusLowPriority;
    auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    const bool queued = desktop_replace_current_app(desktop, JS_APP_LAUNCHER_APPID, argument);
    teko_record_close(RECORD_DESKTOP);
    return queued ? JsAppLauncherStatusOk : JsAppLauncherStatusTimeout;
}

JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode mode) {
    teko_check(mode == JsAppLauncherStopModeNormal || mode == JsAppLauncherStopModeForget);
    JsAppLauncherApiMessage message = {};
    message.type = JsAppLauncherApiMessageTypeStop;
    message.data.mode = mode;
    return send_api_message(&message);
}

JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id) {
    teko_check(app_id);
    teko_string_reset(app_id);
    JsAppLauncherApiMessage message = {};
    message.type = JsAppLauncherApiMessageTypeGetAppId;
    message.data.app_id = app_id;
    const JsAppLauncherStatus status = send_api_message(&message);
    if(status != JsAppLauncherStatusOk) teko_string_reset(app_id);
    return status;
}

int32_t js_app_launcher_app(void* argument) {
    teko_check(argument, "the launcher needs its app");
    JsAppLauncher* launcher = launcher_alloc(static_cast<const char*>(argument));
    teko_event_loop_run(launcher->event_loop);
    launcher_free(launcher);
    return 0;
}

} // extern "C"
