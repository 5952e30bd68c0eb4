/*
 * Gives an app its frame: an event loop, a scene manager, a window on the front display and a
 * navigation bar with a window on the back one. Input, events and signals may come from other
 * threads; they are put in queues or set as bits of the loop, and the scenes hear of them on the
 * app thread. The expected order is alloc, show, first scene, run, hide and free, on that same
 * thread. Code called with the GUI lock held must not wait for the app thread, which takes that
 * lock too.
 */
#include "app_shell.h"

#include <back_display.h>
#include <brightness_control.h>
#include <desktop.h>
#include <front_display.h>
#include <gui.h>
#include <input.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/thread.h>

#include <cstdlib>
#include <cstring>

#define TAG "AppShell"

// The config is copied, but not the strings and the scene array it points to, which must stay
// valid. The notice events are copied into notices.
struct AppShell {
    AppShellConfig config;
    void* context;
    // The thread that called app_shell_alloc; app_shell_send_event compares against it to
    // recognise the app's own sends.
    TekoThreadId thread_id;
    TekoEventLoop* event_loop;
    TekoMessageQueue* input_queue;
    TekoMessageQueue* event_queue;
    // Null once app_shell_hide has freed it; events and Back presses that come later are then
    // ignored.
    SceneManager* scene_manager;
    Desktop* desktop;
    Gui* gui;
    // This and back_display stay null unless the config sets hold_displays.
    FrontDisplaySrv* front_display;
    BackDisplaySrv* back_display;
    Widget* front_scene_window;
    FlexLayout* back_container;
    NavBar* back_nav_bar;
    Widget* back_scene_window;
    // Notice i is custom event bit i of the loop.
    uint32_t notices[APP_SHELL_NOTICES_MAX];
    size_t notice_count;
    // What the app thread sends itself while its queue is full waits here: a put that waited for room on its own
    // queue would never return, since only this thread empties it.
    uint32_t* deferred;
    // Entries in use, oldest first; the array has room for event_queue_depth of them.
    uint32_t deferred_count;
    // True while a deliver_deferred call is pending: one call serves all the events that wait.
    bool deferred_pended;
    // Set by app_shell_show and kept through app_shell_hide, because app_shell_free needs it to
    // know that the queues are subscribed.
    bool shown;
};

namespace {

void deliver(AppShell* shell, uint32_t event) {
    if(shell->scene_manager) scene_manager_handle_custom_event(shell->scene_manager, event);
}

// Goes on until the queue is empty, which includes events that the handlers send meanwhile. The
// zero timeout ends the loop instead of waiting for more.
void drain_event_queue(AppShell* shell) {
    uint32_t event = 0;
    while(teko_message_queue_get(shell->event_queue, &event, 0) == TekoStatusOk) deliver(shell, event);
}

void deliver_deferred(void* context) {
    auto* shell = static_cast<AppShell*>(context);
    // Cleared first: a handler called below may defer another event and must be able to pend a new
    // call for it.
    shell->deferred_pended = false;
    // What was queued before these comes first.
    drain_event_queue(shell);
    while(shell->deferred_count) {
        // The event is taken off before it is delivered, because its handler may append to the
        // array. With 7, 8 and 9 waiting, 7 is taken, the count falls to 2 and two values move
        // down, leaving 8 and 9.
        const uint32_t event = shell->deferred[0];
        shell->deferred_count--;
        memmove(shell->deferred, shell->deferred + 1, shell->deferred_count * sizeof(uint32_t));
        deliver(shell, event);
    }
}

// Keeps events in the order they were sent: while some are deferred, a new one joins them even if
// the queue has room again. With a depth of 8 and nothing delivered yet, 8 events go to the queue,
// 8 more are deferred and the 17th is dropped with false.
bool send_own_event(AppShell* shell, uint32_t event) {
    if(!shell->deferred_count && teko_message_queue_put(shell->event_queue, &event, 0) == TekoStatusOk) return true;
    if(shell->deferred_count == shell->config.event_queue_depth) {
        TEKO_LOG_W(TAG, "Event %lu dropped: the app is behind", static_cast<unsigned long>(event));
        return false;
    }
    shell->deferred[shell->deferred_count++] = event;
    if(!shell->deferred_pended) {
        shell->deferred_pended = true;
        teko_event_loop_pend_callback(shell->event_loop, deliver_deferred, shell);
    }
    return true;
}

// Several notices may arrive in one call and are delivered by position, not by time: bits 0 and 2
// deliver notices[0], then notices[2].
void notice_callback(uint32_t events, void* context) {
    auto* shell = static_cast<AppShell*>(context);
    for(size_t i = 0; i < shell->notice_count; i++) {
        if(events & (1u << i)) deliver(shell, shell->notices[i]);
    }
}

// GUI thread, GUI lock held: the app thread may be waiting for that lock, so nothing here waits for room.
bool input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    // Only a short press of Back is taken. The result for it is true even when the queue is full
    // and the press is dropped.
    if(event->key != InputKeyBack || event->type != InputTypeShort) return false;
    auto* shell = static_cast<AppShell*>(context);
    if(teko_message_queue_put(shell->input_queue, event, 0) != TekoStatusOk) {
        TEKO_LOG_W(TAG, "Input queue full, Back dropped");
    }
    return true;
}

// Back moves from the GUI thread to the app thread here, so scene handlers may take the GUI lock
// and change scenes.
void input_queue_callback(TekoEventLoopObject, void* context) {
    auto* shell = static_cast<AppShell*>(context);
    InputEvent event;
    while(teko_message_queue_get(shell->input_queue, &event, 0) == TekoStatusOk) {
        if(event.key != InputKeyBack || event.type != InputTypeShort) continue;
        app_shell_back(shell);
    }
}

void event_queue_callback(TekoEventLoopObject, void* context) {
    drain_event_queue(static_cast<AppShell*>(context));
}

// The signalling thread (desktop or loader).
bool signal_callback(uint32_t signal, void*, void* context) {
    teko_check(context);
    auto* shell = static_cast<AppShell*>(context);
    // Neither signal touches the scenes from this thread: 0 ends the loop, and 1 becomes a notice
    // that the loop delivers.
    switch(signal) {
    case 0:
        teko_event_loop_stop(shell->event_loop);
        return true;
    case 1:
        app_shell_send_notice(shell, shell->config.about_to_exit_event);
        return true;
    default:
        return false;
    }
}

// An event named twice keeps a single bit, so an app may list its about-to-exit event itself
// without a second delivery.
void add_notice(AppShell* shell, uint32_t event) {
    for(size_t i = 0; i < shell->notice_count; i++) {
        if(shell->notices[i] == event) return;
    }
    teko_check(shell->notice_count < APP_SHELL_NOTICES_MAX, "too many notices");
    shell->notices[shell->notice_count++] = event;
}

} // namespace

extern "C" {

// Fields not set here are zero: no header text, no location, no notices of the app and a visible
// bar. The caller may change the result before passing it to app_shell_alloc.
AppShellConfig app_shell_settings_app_config(const SceneArray* scenes, uint32_t scene_count) {
    AppShellConfig config = {};
    config.scenes = scenes;
    config.scene_count = scene_count;
    config.input_queue_depth = 8;
    config.event_queue_depth = 8;
    config.header_image = APP_SHELL_SETTINGS_HEADER_IMAGE;
    config.bar_height = 16;
    config.bar_padding_left = 1;
    config.bar_padding_bottom = 2;
    config.own_signal_handler = true;
    config.about_to_exit_event = 0;
    config.hold_displays = true;
    return config;
}

// Call it on the thread that will run the loop, since the thread id and the signal callback are
// taken from the current thread. No widget is made and no scene entered yet; the context is what
// the scenes' callbacks get.
AppShell* app_shell_alloc(const AppShellConfig* config, void* context) {
    teko_check(config && context);
    teko_check(config->scenes && config->scene_count > 0);
    // The event depth is also the size of the deferred array, so 0 would leave send_own_event no
    // place to put an event.
    teko_check(config->input_queue_depth > 0 && config->event_queue_depth > 0);
    auto* shell = static_cast<AppShell*>(calloc(1, sizeof(AppShell)));
    teko_check(shell);
    shell->config = *config;
    shell->context = context;
    shell->thread_id = teko_thread_get_current_id();
    shell->event_loop = teko_event_loop_alloc();
    shell->input_queue = teko_message_queue_alloc(config->input_queue_depth, sizeof(InputEvent));
    shell->event_queue = teko_message_queue_alloc(config->event_queue_depth, sizeof(uint32_t));
    shell->deferred = static_cast<uint32_t*>(calloc(config->event_queue_depth, sizeof(uint32_t)));
    teko_check(shell->deferred);
    // Registered first, so it takes bit 0 and the app's notices follow. Without the handler, the
    // app's first notice has bit 0.
    if(config->own_signal_handler) add_notice(shell, config->about_to_exit_event);
    for(size_t i = 0; i < config->notice_count; i++) add_notice(shell, config->notice_events[i]);
    teko_event_loop_set_custom_event_callback(shell->event_loop, notice_callback, shell);
    // Installed after the loop and the notice list are ready, because a signal may come from
    // another thread at once and uses both.
    if(config->own_signal_handler) {
        teko_thread_set_signal_callback(teko_thread_get_current(), signal_callback, shell);
    }
    shell->scene_manager = scene_manager_alloc(config->scenes, config->scene_count, context);
    shell->desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    shell->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    if(config->hold_displays) {
        shell->front_display = static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY));
        shell->back_display = static_cast<BackDisplaySrv*>(teko_record_open(RECORD_BACK_DISPLAY));
    }
    return shell;
}

void app_shell_show(AppShell* shell) {
    // A shell can be shown once: shown is not cleared by app_shell_hide, so a second call fails
    // here.
    teko_check(shell && !shell->shown);
    const AppShellConfig& config = shell->config;
    gui_lock(shell->gui);
    GuiLayer* layer = gui_get_layer(shell->gui, GuiLayerIdMain);
    gui_layer_add_input_callback(layer, input_callback, shell);
    shell->front_scene_window = widget_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdFront));
    widget_set_width(shell->front_scene_window, LV_PCT(100));
    widget_set_height(shell->front_scene_window, LV_PCT(100));

    shell->back_container = flex_layout_alloc(gui_layer_get_root_widget(layer, GuiDisplayIdBack), FlexLayoutTypeColumn);
    flex_layout_set_spacing(shell->back_container, config.column_spacing);
    Widget* column = flex_layout_get_base(shell->back_container);
    shell->back_nav_bar = nav_bar_alloc(column);
    nav_bar_set_header_image(shell->back_nav_bar, config.header_image);
    nav_bar_set_header_text(shell->back_nav_bar, config.header_text);
    if(config.location) nav_bar_push_location(shell->back_nav_bar, config.location);
    Widget* bar = nav_bar_get_base(shell->back_nav_bar);
    widget_set_height(bar, config.bar_height);
    widget_set_padding(bar, config.bar_padding_left, config.bar_padding_right, config.bar_padding_top,
                       config.bar_padding_bottom);
    // With grow 0 the bar keeps the height set above, and the scene window, with grow 1, takes the
    // rest of the column.
    flex_layout_set_child_widget_grow(shell->back_container, bar, 0);
    widget_set_visible(bar, !config.bar_hidden);
    shell->back_scene_window = widget_alloc(column);
    flex_layout_set_child_widget_grow(shell->back_container, shell->back_scene_window, 1);
    gui_unlock(shell->gui);

    teko_event_loop_subscribe_message_queue(shell->event_loop, shell->input_queue, TekoEventLoopEventIn,
                                            input_queue_callback, shell);
    teko_event_loop_subscribe_message_queue(shell->event_loop, shell->event_queue, TekoEventLoopEventIn,
                                            event_queue_callback, shell);
    shell->shown = true;
}

// Returns only when the loop has been stopped, by signal 0 or by app_shell_stop.
void app_shell_run(AppShell* shell) {
    teko_check(shell);
    teko_event_loop_run(shell->event_loop);
}

void app_shell_stop(AppShell* shell) {
    teko_check(shell);
    teko_event_loop_stop(shell->event_loop);
}

void app_shell_hide(AppShell* shell) {
    teko_check(shell);
    // The scenes go first and without the GUI lock: scene code that still runs now takes the lock
    // itself and finds its windows in place.
    if(shell->scene_manager) {
        scene_manager_free(shell->scene_manager);
        shell->scene_manager = nullptr;
    }
    if(!shell->shown) return;
    gui_lock(shell->gui);
    // Removed under the same lock that the callback runs with, so no input call is under way when
    // the windows are freed.
    gui_layer_remove_input_callback(gui_get_layer(shell->gui, GuiLayerIdMain), input_callback);
    widget_free(shell->front_scene_window);
    // The bar and the back window go with their column.
    flex_layout_free(shell->back_container);
    gui_unlock(shell->gui);
    shell->front_scene_window = nullptr;
    shell->back_container = nullptr;
    shell->back_nav_bar = nullptr;
    shell->back_scene_window = nullptr;
}

void app_shell_free(AppShell* shell) {
    teko_check(shell);
    // Hides the shell if the app has not done so; a null scene manager tells that it has.
    if(shell->scene_manager) app_shell_hide(shell);
    teko_record_close(RECORD_DESKTOP);
    teko_record_close(RECORD_GUI);
    if(shell->config.hold_displays) {
        teko_record_close(RECORD_FRONT_DISPLAY);
        teko_record_close(RECORD_BACK_DISPLAY);
    }
    // The queues must leave the loop before they are freed. A shell that was not shown has not
    // subscribed them.
    if(shell->shown) {
        teko_event_loop_unsubscribe(shell->event_loop, shell->input_queue);
        teko_event_loop_unsubscribe(shell->event_loop, shell->event_queue);
    }
    // Taken off before the loop is freed, since signals 0 and 1 both act on it. This clears the
    // current thread's callback, so it must be the thread that called app_shell_alloc.
    if(shell->config.own_signal_handler) teko_thread_set_signal_callback(teko_thread_get_current(), nullptr, nullptr);
    teko_message_queue_free(shell->input_queue);
    teko_message_queue_free(shell->event_queue);
    teko_event_loop_free(shell->event_loop);
    free(shell->deferred);
    free(shell);
}

void app_shell_back(AppShell* shell) {
    teko_check(shell);
    if(!shell->scene_manager) return;
    scene_manager_handle_back_event(shell->scene_manager);
    if(scene_manager_get_current_scene_id(shell->scene_manager) == SCENE_MANAGER_NO_SCENE) {
        // The last scene is gone: nothing is left to show, the bar included, until the app is replaced.
        gui_lock(shell->gui);
        widget_set_visible(nav_bar_get_base(shell->back_nav_bar), false);
        gui_unlock(shell->gui);
    }
}

SceneManager* app_shell_get_scene_manager(AppShell* shell) {
    teko_check(shell);
    return shell->scene_manager;
}

TekoEventLoop* app_shell_get_event_loop(AppShell* shell) {
    teko_check(shell);
    return shell->event_loop;
}

Gui* app_shell_get_gui(AppShell* shell) {
    teko_check(shell);
    return shell->gui;
}

Desktop* app_shell_get_desktop(AppShell* shell) {
    teko_check(shell);
    return shell->desktop;
}

FrontDisplaySrv* app_shell_get_front_display(AppShell* shell) {
    teko_check(shell);
    return shell->front_display;
}

BackDisplaySrv* app_shell_get_back_display(AppShell* shell) {
    teko_check(shell);
    return shell->back_display;
}

// The getters of the windows, the column and the bar check that the widget exists, so they fail
// before app_shell_show and after app_shell_hide.
Widget* app_shell_get_front_scene_window(AppShell* shell) {
    teko_check(shell && shell->front_scene_window);
    return shell->front_scene_window;
}

Widget* app_shell_get_back_scene_window(AppShell* shell) {
    teko_check(shell && shell->back_scene_window);
    return shell->back_scene_window;
}

FlexLayout* app_shell_get_back_container(AppShell* shell) {
    teko_check(shell && shell->back_container);
    return shell->back_container;
}

NavBar* app_shell_get_back_nav_bar(AppShell* shell) {
    teko_check(shell && shell->back_nav_bar);
    return shell->back_nav_bar;
}

// Does not wait on any thread. When the queue is full, the app thread's own event is deferred
// while one from another thread is dropped; false tells the sender that its event is lost.
bool app_shell_send_event(AppShell* shell, uint32_t event) {
    teko_check(shell);
    if(teko_thread_get_current_id() == shell->thread_id) return send_own_event(shell, event);
    if(teko_message_queue_put(shell->event_queue, &event, 0) == TekoStatusOk) return true;
    TEKO_LOG_W(TAG, "Event queue full, event %lu dropped", static_cast<unsigned long>(event));
    return false;
}

// Takes no room in the event queue, so a full queue cannot lose it, but it carries no data: the
// receiver has to read the new state itself. An event that is not registered in notices ends in a
// crash.
void app_shell_send_notice(AppShell* shell, uint32_t event) {
    teko_check(shell);
    for(size_t i = 0; i < shell->notice_count; i++) {
        if(shell->notices[i] == event) {
            teko_event_loop_set_custom_event(shell->event_loop, 1u << i);
            return;
        }
    }
    teko_crash("Notice not named by the app");
}

// The bar exists only between app_shell_show and app_shell_hide. A scene that pushes a location on
// enter has to pop it when it leaves, or the bar keeps showing it.
void app_shell_push_location(AppShell* shell, const char* location) {
    teko_check(shell && location);
    gui_lock(shell->gui);
    nav_bar_push_location(shell->back_nav_bar, location);
    gui_unlock(shell->gui);
}

void app_shell_pop_location(AppShell* shell) {
    teko_check(shell);
    gui_lock(shell->gui);
    nav_bar_pop_location(shell->back_nav_bar);
    gui_unlock(shell->gui);
}

// Overrides the bar_hidden choice of the config from here on.
void app_shell_set_bar_visible(AppShell* shell, bool visible) {
    teko_check(shell);
    gui_lock(shell->gui);
    widget_set_visible(nav_bar_get_base(shell->back_nav_bar), visible);
    gui_unlock(shell->gui);
}

// Args is passed to the desktop unchecked, and the result is the desktop's answer.
bool app_shell_replace_app(AppShell* shell, const char* name, const char* args) {
    teko_check(shell && name);
    return desktop_replace_current_app(shell->desktop, name, args);
}

// The leaving app's id becomes the menu's start argument, so null is refused here although
// app_shell_replace_app would let it through.
bool app_shell_leave_to_settings_menu(AppShell* shell, const char* appid) {
    teko_check(appid);
    return app_shell_replace_app(shell, APP_SHELL_SETTINGS_MENU_APPID, appid);
}

// The brightness override of 100 is set before the preset starts, so the lights do not begin at
// the old level. It is lifted by app_shell_status_lights_preview_exit, which must get the same
// flag.
void app_shell_status_lights_preview_enter(StatusLightsPreset preset, Color color, bool full_brightness) {
    if(full_brightness) {
        auto* control = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
        brightness_control_set_brightness_override(control, BrightnessControlModuleStatusLights, 100);
        teko_record_close(RECORD_BRIGHTNESS_CONTROL);
    }
    auto* lights = static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
    status_lights_run_preset(lights, preset, color);
    teko_record_close(RECORD_STATUS_LIGHTS);
}

// Undoes the preview in reverse: the lights go off first and the override is lifted after, so the
// preset does not show at another brightness on the way out.
void app_shell_status_lights_preview_exit(bool full_brightness) {
    auto* lights = static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
    status_lights_run_preset(lights, StatusLightsPresetOff, Color{0, 0, 0, 0});
    teko_record_close(RECORD_STATUS_LIGHTS);
    if(full_brightness) {
        auto* control = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
        brightness_control_reset_brightness_override(control, BrightnessControlModuleStatusLights);
        teko_record_close(RECORD_BRIGHTNESS_CONTROL);
    }
}

} // extern "C"
