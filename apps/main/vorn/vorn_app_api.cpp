/*
 * Turns each record call into a VornApiMessage on the app's api_queue. Setting a config and
 * showing the timer go through vorn_api_send_message, which adds a status slot and a lock and
 * sleeps until the lock is released; an exit request is only queued. The app_ functions give the
 * same calls the shape of VornTimerPorts, so the holder of the ports needs nothing but function
 * pointers and an opaque app pointer.
 */
#include "vorn_app_i.h"
#include "vorn_app_ports.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/record.h>

// The record calls, made on other threads: apart from the app so that the timer service links only these.

namespace {

VornStatus vorn_api_send_message_async(VornApp* app, const VornApiMessage* message) {
    const TekoStatus status =
        teko_message_queue_put(app->api_queue, message, teko_ms_to_ticks(VORN_APP_API_PUT_TIMEOUT_MS));
    if(status == TekoStatusOk) return VornStatusOk;
    if(status == TekoStatusErrorTimeout) return VornStatusTimeout;
    teko_crash("Unexpected TekoStatus value");
}

// The status slot lies on this stack and a config is passed as the caller's own pointer; both hold
// because the function does not return before the lock is released.
VornStatus vorn_api_send_message(VornApp* app, VornApiMessage* message) {
    VornStatus status = VornStatusOk;
    message->status = &status;
    message->lock = api_lock_alloc_locked();
    const VornStatus sent = vorn_api_send_message_async(app, message);
    // A message that never got into the queue has nobody to release its lock, so the lock is freed
    // without waiting.
    if(sent != VornStatusOk) {
        api_lock_free(message->lock);
        return sent;
    }
    api_lock_wait_unlock_and_free(message->lock);
    return status;
}

void* app_open(void*, uint32_t timeout_ms) {
    return teko_record_open_ex(RECORD_VORN_APP, teko_ms_to_ticks(timeout_ms));
}

void app_close(void*, void*) {
    teko_record_close(RECORD_VORN_APP);
}

bool app_set_config(void*, void* app, const VornAppConfig* config) {
    return vorn_set_config(static_cast<VornApp*>(app), config) == VornStatusOk;
}

bool app_show_timer(void*, void* app) {
    return vorn_show_timer(static_cast<VornApp*>(app)) == VornStatusOk;
}

void app_request_exit(void*, void* app) {
    vorn_request_exit(static_cast<VornApp*>(app));
}

} // namespace

extern "C" {

void vorn_app_fill_timer_ports(VornTimerPorts* ports) {
    teko_check(ports);
    ports->app_open = app_open;
    ports->app_close = app_close;
    ports->app_set_config = app_set_config;
    ports->app_show_timer = app_show_timer;
    ports->app_request_exit = app_request_exit;
}

VornStatus vorn_set_config(VornApp* app, const VornAppConfig* config) {
    teko_check(app);
    teko_check(config);
    VornApiMessage message = {};
    message.type = VornApiMessageTypeSetConfig;
    message.data.config = config;
    return vorn_api_send_message(app, &message);
}

VornStatus vorn_show_timer(VornApp* app) {
    teko_check(app);
    VornApiMessage message = {};
    message.type = VornApiMessageTypeShowTimer;
    return vorn_api_send_message(app, &message);
}

VornStatus vorn_request_exit(VornApp* app) {
    teko_check(app);
    // Status and lock stay null, so VornStatusOk from here means the request was queued, not that
    // the app has exited.
    VornApiMessage message = {};
    message.type = VornApiMessageTypeRequestExit;
    return vorn_api_send_message_async(app, &message);
}

} // extern "C"
