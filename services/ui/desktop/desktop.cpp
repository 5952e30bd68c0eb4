// Every decision runs on the desktop's thread: the switch subscriber, the apps' requests and the loader's stop
// news only hand over through the two queues, the switch's slot, the exit semaphore and custom events, and never
// wait there: they call with the cell's or the hub's lock held, while the desktop may be waiting for their
// threads.

#include "desktop.h"

#include "desktop_overlay.h"
#include "desktop_start_request.h"

#include <gui.h>
#include <input.h>
#include <loader.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/semaphore.h>
#include <core/state.h>
#include <core/teko_string.h>

#include <atomic>
#include <cstring>

#define TAG "Desktop"

namespace {

constexpr uint32_t kSwitchDebounceMs = 100;
constexpr uint32_t kStartDelayMs = 100;
constexpr uint32_t kStopAttempts = 2;
constexpr uint32_t kSignalExit = 1;
constexpr char kStartupApp[] = "Power On";
constexpr char kMessageApp[] = "message";
// A position that finds the queue full waits in the slot, taken after what the queue holds; later positions join
// it there until it is taken. The custom event bit says it is due.
constexpr uint32_t kEventSwitchLatest = 1;
// A stop that comes while the one before is still being handled is handled after it.
constexpr uint32_t kEventStopAgain = 2;
constexpr uint8_t kSlotEmpty = 0xFF;

struct DesktopDefaultApp {
    const char* name;
    const char* args;
};

// Indexed by InputSwitchPosition.
constexpr DesktopDefaultApp desktop_default_apps[InputSwitchPositionMAX] = {
    {"vorn", nullptr}, {"vorn", "custom"}, {"soft_off", nullptr}, {"apps_menu", nullptr}, {"settings_menu", nullptr},
};

typedef enum {
    DesktopSwitchDirectionUp = 0,
    DesktopSwitchDirectionDown = 1,
    DesktopSwitchDirectionsCount = 2,
} DesktopSwitchDirection;

} // namespace

struct Desktop {
    TekoEventLoop* event_loop;
    TekoSemaphore* exit_semaphore;
    TekoMessageQueue* input_queue;
    TekoMessageQueue* start_queue;
    TekoEventLoopTimer* switch_timer;
    TekoEventLoopTimer* start_timer;
    TekoString* error_message;
    Loader* loader;
    DesktopOverlay* overlay;
    DesktopStartRequest* current_request;
    uint8_t switch_pos;
    std::atomic<uint8_t> switch_latest;
    DesktopSwitchDirection switch_direction;
    volatile bool pin_current_app;
    // An app was due while the switch was still unknown: the first known position must start its app.
    bool start_owed;
};

namespace {

bool startup_app_running(Desktop* desktop) {
    TekoString* name = teko_string_alloc();
    bool running =
        loader_get_application_name(desktop->loader, name) && std::strcmp(teko_string_get_cstr(name), kStartupApp) == 0;
    teko_string_free(name);
    return running;
}

bool switch_start_due(Desktop* desktop) {
    return !desktop_overlay_show_requested(desktop->overlay) && !startup_app_running(desktop);
}

void handle_switch_start(Desktop* desktop) {
    TEKO_LOG_D(TAG, "Switch interaction started");
    desktop_overlay_show(desktop->overlay, static_cast<DesktopOverlayTransitionType>(desktop->switch_direction));
    loader_send_signal(desktop->loader, kSignalExit, nullptr);
}

void queue_request(Desktop* desktop, const char* name, const char* args, bool is_default) {
    DesktopStartRequest* request = desktop_start_request_alloc(name, args, is_default);
    if(teko_message_queue_put(desktop->start_queue, &request, 0) != TekoStatusOk) {
        TEKO_LOG_W(TAG, "Dropping request for app '%s': queue full", name);
        desktop_start_request_free(request);
    }
}

void start_current_app(Desktop* desktop) {
    teko_event_loop_timer_stop(desktop->start_timer);
    const char* name;
    const char* args;
    if(desktop->current_request != nullptr) {
        name = desktop_start_request_get_name(desktop->current_request);
        args = desktop_start_request_get_args(desktop->current_request);
    } else if(desktop->switch_pos < InputSwitchPositionMAX) {
        name = desktop_default_apps[desktop->switch_pos].name;
        args = desktop_default_apps[desktop->switch_pos].args;
    } else {
        desktop->start_owed = true;
        return;
    }
    if(args != nullptr) {
        TEKO_LOG_D(TAG, "Starting application '%s' with args '%s'", name, args);
    } else {
        TEKO_LOG_D(TAG, "Starting application '%s' with no args", name);
    }
    if(loader_start(desktop->loader, name, args, desktop->error_message) != LoaderStatusOk) {
        TEKO_LOG_D(TAG, "Error starting app: %s", teko_string_get_cstr(desktop->error_message));
        // A message app that cannot start itself would otherwise ask for itself again and again.
        if(std::strcmp(name, kMessageApp) != 0) {
            queue_request(desktop, kMessageApp, teko_string_get_cstr(desktop->error_message), false);
        }
    } else {
        TEKO_LOG_D(TAG, "Switch interaction finished");
        desktop_overlay_hide(desktop->overlay,
                             desktop->switch_pos == InputSwitchPositionOff
                                 ? DesktopOverlayTransitionTypeNone
                                 : static_cast<DesktopOverlayTransitionType>(desktop->switch_direction));
    }
    if(desktop->current_request != nullptr) {
        desktop_start_request_free(desktop->current_request);
        desktop->current_request = nullptr;
    }
}

void replace_current_app(Desktop* desktop) {
    for(uint32_t attempt = 0; attempt < kStopAttempts; attempt++) {
        LoaderStatus status = loader_stop(desktop->loader);
        if(status == LoaderStatusOk) return; // the stop news brings the start
        if(status == LoaderStatusErrorAppNotRunning) {
            start_current_app(desktop);
            return;
        }
        if(status != LoaderStatusErrorNoSignalHandler) teko_crash("Unexpected loader status");
        TEKO_LOG_W(TAG, "no signal handler installed");
    }
}

void switch_state_callback(const void* value, void* context) {
    teko_check(value != nullptr && context != nullptr);
    auto* desktop = static_cast<Desktop*>(context);
    if(desktop->pin_current_app) return;
    if(desktop->switch_latest.load() == kSlotEmpty &&
       teko_message_queue_put(desktop->input_queue, value, 0) == TekoStatusOk) {
        return;
    }
    desktop->switch_latest.store(*static_cast<const uint8_t*>(value));
    teko_event_loop_set_custom_event(desktop->event_loop, kEventSwitchLatest);
}

void take_position(Desktop* desktop, uint8_t pos) {
    if(pos == desktop->switch_pos) return;
    if(desktop->switch_pos < InputSwitchPositionMAX || desktop->start_owed || startup_app_running(desktop)) {
        desktop->switch_direction = pos > desktop->switch_pos ? DesktopSwitchDirectionDown : DesktopSwitchDirectionUp;
        if(switch_start_due(desktop)) handle_switch_start(desktop);
        teko_event_loop_timer_start(desktop->switch_timer, kSwitchDebounceMs);
    }
    desktop->switch_pos = pos;
}

void input_queue_callback(TekoEventLoopObject, void* context) {
    auto* desktop = static_cast<Desktop*>(context);
    uint8_t pos;
    while(teko_message_queue_get(desktop->input_queue, &pos, 0) == TekoStatusOk) take_position(desktop, pos);
}

void handle_stop(Desktop* desktop);

void custom_event_callback(uint32_t events, void* context) {
    auto* desktop = static_cast<Desktop*>(context);
    if(events & kEventSwitchLatest) {
        input_queue_callback(nullptr, desktop);
        const uint8_t pos = desktop->switch_latest.exchange(kSlotEmpty);
        if(pos != kSlotEmpty) take_position(desktop, pos);
    }
    if(events & kEventStopAgain) handle_stop(desktop);
}

void switch_timer_callback(void* context) {
    auto* desktop = static_cast<Desktop*>(context);
    if(desktop->switch_pos >= InputSwitchPositionMAX) return;
    const DesktopDefaultApp& app = desktop_default_apps[desktop->switch_pos];
    queue_request(desktop, app.name, app.args, true);
}

void app_queue_callback(TekoEventLoopObject, void* context) {
    auto* desktop = static_cast<Desktop*>(context);
    DesktopStartRequest* request;
    while(teko_message_queue_get(desktop->start_queue, &request, 0) == TekoStatusOk) {
        // A switch default must not undo an app's own hand-over.
        if(desktop_start_request_is_default(request) && desktop->current_request != nullptr &&
           !desktop_start_request_is_default(desktop->current_request)) {
            desktop_start_request_free(request);
            continue;
        }
        if(desktop->current_request != nullptr) desktop_start_request_free(desktop->current_request);
        desktop->current_request = request;
    }
    if(switch_start_due(desktop)) {
        handle_switch_start(desktop);
        teko_event_loop_timer_start(desktop->start_timer, kStartDelayMs);
    } else {
        replace_current_app(desktop);
    }
}

void start_timer_callback(void* context) {
    replace_current_app(static_cast<Desktop*>(context));
}

void loader_pubsub_callback(const void* message, void* context) {
    if(static_cast<const LoaderEvent*>(message)->type != LoaderEventTypeApplicationStopped) return;
    auto* desktop = static_cast<Desktop*>(context);
    // Taken already: the stop before is still being handled, and this one comes after it.
    if(teko_semaphore_acquire(desktop->exit_semaphore, 0) != TekoStatusOk) {
        teko_event_loop_set_custom_event(desktop->event_loop, kEventStopAgain);
    }
}

void handle_stop(Desktop* desktop) {
    if(switch_start_due(desktop)) {
        handle_switch_start(desktop);
        teko_event_loop_timer_start(desktop->start_timer, kStartDelayMs);
    } else {
        replace_current_app(desktop);
    }
}

void exit_semaphore_callback(TekoEventLoopObject, void* context) {
    auto* desktop = static_cast<Desktop*>(context);
    handle_stop(desktop);
    teko_semaphore_release(desktop->exit_semaphore);
}

Desktop* desktop_alloc() {
    auto* desktop = new Desktop{};
    desktop->event_loop = teko_event_loop_alloc();
    desktop->exit_semaphore = teko_semaphore_alloc(1, 1);
    desktop->input_queue = teko_message_queue_alloc(8, sizeof(uint8_t));
    desktop->start_queue = teko_message_queue_alloc(3, sizeof(DesktopStartRequest*));
    desktop->switch_pos = InputSwitchPositionMAX;
    desktop->switch_latest.store(kSlotEmpty);
    desktop->switch_timer =
        teko_event_loop_timer_alloc(desktop->event_loop, switch_timer_callback, TekoEventLoopTimerTypeOnce, desktop);
    desktop->start_timer =
        teko_event_loop_timer_alloc(desktop->event_loop, start_timer_callback, TekoEventLoopTimerTypeOnce, desktop);
    desktop->error_message = teko_string_alloc();
    desktop->loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    desktop->overlay = desktop_overlay_alloc(static_cast<Gui*>(teko_record_open(RECORD_GUI)));
    teko_event_loop_subscribe_message_queue(desktop->event_loop, desktop->input_queue, TekoEventLoopEventIn,
                                            input_queue_callback, desktop);
    teko_event_loop_subscribe_message_queue(desktop->event_loop, desktop->start_queue, TekoEventLoopEventIn,
                                            app_queue_callback, desktop);
    teko_event_loop_subscribe_semaphore(desktop->event_loop, desktop->exit_semaphore, TekoEventLoopEventOut,
                                        exit_semaphore_callback, desktop);
    teko_event_loop_set_custom_event_callback(desktop->event_loop, custom_event_callback, desktop);
    teko_pubsub_subscribe(loader_get_pubsub(desktop->loader), loader_pubsub_callback, desktop);
    if(loader_start(desktop->loader, kStartupApp, nullptr, desktop->error_message) != LoaderStatusOk) {
        TEKO_LOG_E(TAG, "Failed to run startup app '%s'", kStartupApp);
        // Without the start-up app nothing would run until the switch moves: the first position starts its app.
        desktop->start_owed = true;
    }
    auto* input = static_cast<Input*>(teko_record_open(RECORD_INPUT));
    uint8_t pos = InputSwitchPositionMAX;
    teko_state_get_subscribe(input_get_switch_pos(input), &pos, switch_state_callback, desktop);
    switch_state_callback(&pos, desktop);
    teko_record_create(RECORD_DESKTOP, desktop);
    return desktop;
}

} // namespace

extern "C" {

int32_t desktop_srv(void*) {
    Desktop* desktop = desktop_alloc();
    teko_event_loop_run(desktop->event_loop);
    return 0;
}

bool desktop_replace_current_app(Desktop* desktop, const char* name, const char* args) {
    teko_check(desktop != nullptr && name != nullptr);
    DesktopStartRequest* request = desktop_start_request_alloc(name, args, false);
    if(teko_message_queue_put(desktop->start_queue, &request, 0) != TekoStatusOk) {
        TEKO_LOG_W(TAG, "Dropping request for app '%s': queue full", name);
        desktop_start_request_free(request);
        return false;
    }
    return true;
}

void desktop_pin_current_app(Desktop* desktop, bool pin) {
    teko_check(desktop != nullptr);
    desktop->pin_current_app = pin;
}

} // extern "C"
