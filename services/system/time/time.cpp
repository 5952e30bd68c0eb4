/*
 * Runs the time service on one event loop, where the settings, the status and the timer are
 * changed. A public call that needs the service becomes a message: call() queues it and waits
 * until message_arrived has run the handler and stored the result. Synchronisation runs on a
 * thread of its own and reports back by an event, which restarts the one-shot timer with the
 * background interval after success or the shorter retry interval after failure. A new Wi-Fi
 * connection or a change of settings can start an update as well.
 */
#include "time_i.h"

#include "settings/settings.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_rtc.h>

#include <cstring>

namespace {

void log_thread_state(TekoThread* thread, TekoThreadState state, void*) {
    if(state != TekoThreadStateStopped) return;
    TEKO_LOG_D(TIME_UPDATE_TAG, "Thread stopped");
    // time_do_update keeps no handle to the thread, so it is freed here when it stops.
    teko_thread_free(thread);
}

void update_done(Time* time, bool success) {
    teko_event_loop_set_custom_event(time->event_loop, success ? TIME_EVENT_UPDATE_OK : TIME_EVENT_UPDATE_FAILED);
}

void time_do_update(Time* time) {
    // Timer, Wi-Fi and new settings can ask close together; the mark lets one update run at a
    // time. It is read and written on the event loop only, so it needs no lock.
    if(time->is_time_update_ongoing) return;
    time->is_time_update_ongoing = true;
    auto* context = new ThreadContext{time, update_done};
    TekoThread* thread = teko_thread_alloc_ex("TimeUpdate", 2048, time_update_thread_callback, context);
    teko_thread_set_state_callback(thread, log_thread_state);
    TEKO_LOG_D(TIME_UPDATE_TAG, "Starting thread...");
    teko_thread_start(thread);
}

void timer_fired(void* context) {
    TEKO_LOG_T(TIME_TAG, "updating: background timer fired");
    time_do_update(static_cast<Time*>(context));
}

void custom_events(uint32_t events, void* context) {
    auto* time = static_cast<Time*>(context);
    if(events & TIME_EVENT_UPDATE_OK) {
        TEKO_LOG_D(TIME_TAG, "SNTP time update successful");
        time->is_time_update_ongoing = false;
        // Synchronisation may have been switched off while the update ran; the timer then stays
        // stopped.
        if(time->settings.is_enabled) {
            teko_event_loop_timer_start(time->timer, uint32_t(time->settings.background_sync_interval) * 1000);
            time->status = TimeStatusInSync;
        }
    } else if(events & TIME_EVENT_UPDATE_FAILED) {
        TEKO_LOG_E(TIME_TAG, "SNTP time update failed");
        time->is_time_update_ongoing = false;
        if(time->settings.is_enabled) {
            teko_event_loop_timer_start(time->timer, uint32_t(time->settings.retry_sync_interval) * 1000);
            time->status = TimeStatusRetry;
        }
    }
    // Tested apart from the results, since one call can bring both. Coming last, it finds the mark
    // already cleared and can start a new update.
    if(events & TIME_EVENT_WIFI_CONNECTED) time_do_update(time);
}

// Runs on the Wi-Fi thread: remembers the state and hands a connection to the service loop.
void wifi_changed(const void* value, void* context) {
    auto* time = static_cast<Time*>(context);
    WifiState state = static_cast<const WifiInfo*>(value)->state;
    WifiState last = time->last_state;
    time->last_state = state;
    // Only the step into the connected state counts; further notices while connected post nothing.
    if(state == WifiStateConnected && last != WifiStateConnected) {
        TEKO_LOG_T(TIME_TAG, "updating: wi-fi connected");
        teko_event_loop_set_custom_event(time->event_loop, TIME_EVENT_WIFI_CONNECTED);
    }
}

bool handle_get_settings(Time* time, TimeMessage* message) {
    *message->settings = time->settings;
    return true;
}

bool handle_set_settings(Time* time, TimeMessage* message) {
    const TimeSettings* settings = message->new_settings;
    // The same checks as the file load: what is saved must load back as it was given.
    if(!time_settings_is_valid(settings)) {
        TEKO_LOG_W(TIME_TAG, "Refusing invalid settings");
        return false;
    }
    // Saved before anything is applied, so a failed write leaves the settings, the state cell and
    // the timer as they were.
    if(!time_settings_save(settings)) return false;
    time->settings = *settings;
    teko_state_set(time->state, &time->settings);
    if(time->settings.is_enabled) {
        // Deferred to a later turn of the loop, so the caller gets its answer before the update
        // starts.
        teko_event_loop_pend_callback(time->event_loop, timer_fired, time);
    } else {
        teko_event_loop_timer_stop(time->timer);
    }
    return true;
}

bool handle_get_local_time(Time* time, TimeMessage* message) {
    DateTimeMs now = teko_hal_rtc_get_datetime();
    time_t utc = datetime_datetime_to_timestamp(&now.dt);
    utz_offset_t offset;
    utz_get_current_offset(&time->settings.timezone, &now.dt, &offset);
    LocalTime* local = message->local_time;
    // The offset is added in seconds and the date is made afterwards, so day, month and year carry
    // over: 1 January 2024 02:00 UTC at -300 minutes loses 18000 s and gives 31 December 2023
    // 21:00.
    local->dt = datetime_timestamp_to_datetime(utc + time_t(utz_offset_to_minutes(&offset)) * 60);
    local->offset = offset;
    return true;
}

using Handler = bool (*)(Time*, TimeMessage*);
// Indexed by the message type, so the order must follow the enum's values.
const Handler kHandlers[TimeMessageTypeCount] = {handle_get_settings, handle_set_settings, handle_get_local_time};

void message_arrived(TekoEventLoopObject, void* context) {
    auto* time = static_cast<Time*>(context);
    TimeMessage message;
    teko_check(teko_message_queue_get(time->message_queue, &message, 0) == TekoStatusOk);
    teko_check(unsigned(message.type) < TimeMessageTypeCount);
    bool result = kHandlers[message.type](time, &message);
    if(message.is_success != nullptr) *message.is_success = result;
    // Must come last: it lets the caller return, and the result and output that the message points
    // to may be on that caller's stack.
    api_lock_unlock(message.lock);
}

// Blocks until the loop has answered, which is why the message can carry plain pointers to local
// variables. It must not be used on the service's own thread, which would wait for itself.
bool call(const Time* time, TimeMessage message) {
    bool result = false;
    message.lock = api_lock_alloc_locked();
    message.is_success = &result;
    teko_check(teko_message_queue_put(time->message_queue, &message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message.lock);
    return result;
}

} // namespace

extern "C" {

int32_t time_srv(void*) {
    TEKO_LOG_I(TIME_TAG, "Service starting...");
    auto* time = new Time{};
    time->status = TimeStatusBoot;
    time->event_loop = teko_event_loop_alloc();
    time->message_queue = teko_message_queue_alloc(4, sizeof(TimeMessage));
    teko_event_loop_subscribe_message_queue(time->event_loop, time->message_queue, TekoEventLoopEventIn,
                                            message_arrived, time);
    time->timer = teko_event_loop_timer_alloc(time->event_loop, timer_fired, TekoEventLoopTimerTypeOnce, time);
    teko_event_loop_set_custom_event_callback(time->event_loop, custom_events, time);
    time_settings_load(&time->settings);
    time->state = teko_state_alloc(sizeof(TimeSettings));
    teko_state_set(time->state, &time->settings);
    if(time->settings.is_enabled) {
        teko_event_loop_timer_start(time->timer, uint32_t(time->settings.boot_delay) * 1000);
    }
    time->wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
    teko_state_subscribe(wifi_get_state(time->wifi), wifi_changed, time);
    // Published only when the queue, settings and state cell are ready, since a client may call as
    // soon as it can open the record. Up to four messages wait in the queue until the loop runs;
    // further senders block.
    teko_record_create(RECORD_TIME, time);
    teko_event_loop_run(time->event_loop);
    return 0;
}

void time_get_settings(const Time* time, TimeSettings* out) {
    teko_check(time != nullptr && out != nullptr);
    TimeMessage message = {};
    message.type = TimeMessageTypeGetSettings;
    message.settings = out;
    call(time, message);
}

bool time_set_settings(Time* time, const TimeSettings* settings) {
    teko_check(time != nullptr && settings != nullptr);
    TimeMessage message = {};
    message.type = TimeMessageTypeSetSettings;
    message.new_settings = settings;
    return call(time, message);
}

LocalTime time_get_local_time(Time* time) {
    teko_check(time != nullptr);
    LocalTime local = {};
    TimeMessage message = {};
    message.type = TimeMessageTypeGetLocalTime;
    message.local_time = &local;
    call(time, message);
    return local;
}

uint64_t time_get_timestamp_ms(void) {
    return teko_hal_rtc_get_timestamp_ms();
}

TekoState* time_get_settings_state(Time* time) {
    teko_check(time != nullptr);
    // Needs no message: the pointer is set before the record is published and does not change
    // afterwards.
    return time->state;
}

} // extern "C"
