#include "status_lights.h"

#include <intercom.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/record.h>
#include <core/semaphore.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "StatusLights";

enum : uint32_t {
    kEventLinkUp = 1u << 0,
    kEventLinkDown = 1u << 1,
    kEventRequest = 1u << 2,
};

typedef enum {
    StatusLightsApiMessageTypeSetBrightness = 0,
    StatusLightsApiMessageTypeGetBrightness = 1,
    StatusLightsApiMessageTypeRunPreset = 2,
    StatusLightsApiMessageTypeMax = 3,
} StatusLightsApiMessageType;

struct StatusLightsApiMessage {
    StatusLightsApiMessageType type;
    StatusLightsStatus* status;
    TekoApiLock lock;
    union {
        struct {
            StatusLightsBrightness brightness;
        } set_brightness;
        struct {
            StatusLightsBrightness* brightness;
        } get_brightness;
        struct {
            StatusLightsPreset preset;
            Color color;
        } run_preset;
    };
};

} // namespace

struct StatusLights {
    TekoEventLoop* event_loop;
    TekoSemaphore* api_semaphore;
    Intercom* intercom;
    IntercomChannel* intercom_ch;
    StatusLightsApiMessage api_message;
    StatusLightsBrightness brightness;
};

namespace {

StatusLightsStatus send(StatusLights* lights, const uint8_t (&command)[STATUS_LIGHTS_COMMAND_SIZE]) {
    if(!lights->intercom_ch) return StatusLightsStatusError;
    const size_t sent = intercom_tx(lights->intercom_ch, command, sizeof(command), STATUS_LIGHTS_API_TIMEOUT_MS);
    return sent == sizeof(command) ? StatusLightsStatusOk : StatusLightsStatusTimeout;
}

StatusLightsStatus handle_set_brightness(StatusLights* lights, StatusLightsApiMessage* message) {
    uint8_t value = message->set_brightness.brightness.val;
    if(value > 100) value = 100;
    lights->brightness.val = value;
    const uint8_t command[STATUS_LIGHTS_COMMAND_SIZE] = {StatusLightsCommandIdSetBrightness, value, 0, 0, 0, 0};
    return send(lights, command);
}

StatusLightsStatus handle_get_brightness(StatusLights* lights, StatusLightsApiMessage* message) {
    *message->get_brightness.brightness = lights->brightness;
    return StatusLightsStatusOk;
}

StatusLightsStatus handle_run_preset(StatusLights* lights, StatusLightsApiMessage* message) {
    const Color& color = message->run_preset.color;
    const uint8_t command[STATUS_LIGHTS_COMMAND_SIZE] = {
        StatusLightsCommandIdRunPreset, uint8_t(message->run_preset.preset), color.b, color.g, color.r, color.a};
    return send(lights, command);
}

using Handler = StatusLightsStatus (*)(StatusLights*, StatusLightsApiMessage*);
constexpr Handler kHandlers[StatusLightsApiMessageTypeMax] = {handle_set_brightness, handle_get_brightness,
                                                              handle_run_preset};

bool api_is_locked(StatusLights* lights) {
    return teko_semaphore_get_count(lights->api_semaphore) == 0;
}

void api_unlock(StatusLights* lights, StatusLightsStatus status) {
    if(lights->api_message.lock) {
        *lights->api_message.status = status;
        api_lock_unlock(lights->api_message.lock);
    }
    // Cleared so that a later completion touches nothing of the finished caller.
    memset(&lights->api_message, 0, sizeof(lights->api_message));
    teko_check(teko_semaphore_release(lights->api_semaphore) == TekoStatusOk);
}

void link_up(StatusLights* lights) {
    // Up again after a reset of the co-processor: the channel stays, and the link announces it again.
    if(lights->intercom_ch) return;
    lights->intercom_ch = intercom_channel_open(lights->intercom, IntercomChannelIdStatusLights, nullptr, nullptr);
    api_unlock(lights, StatusLightsStatusOk);
}

void link_down(StatusLights* lights) {
    lights->intercom_ch = nullptr;
    if(lights->api_message.lock || api_is_locked(lights)) api_unlock(lights, StatusLightsStatusError);
}

void process_request(StatusLights* lights) {
    // A request already answered by a link down in this pass leaves nothing to serve.
    if(!lights->api_message.lock) return;
    teko_check(lights->api_message.type < StatusLightsApiMessageTypeMax);
    api_unlock(lights, kHandlers[lights->api_message.type](lights, &lights->api_message));
}

void custom_event_callback(uint32_t events, void* context) {
    auto* lights = static_cast<StatusLights*>(context);
    if(events & kEventLinkDown) {
        link_down(lights);
        return;
    }
    if(events & kEventLinkUp) link_up(lights);
    if(events & kEventRequest) process_request(lights);
}

void link_state_callback(const void* value, void* context) {
    auto* lights = static_cast<StatusLights*>(context);
    const uint8_t status = *static_cast<const uint8_t*>(value);
    if(status == IntercomStatusOk) {
        teko_event_loop_set_custom_event(lights->event_loop, kEventLinkUp);
    } else if(status > IntercomStatusUnknown) {
        teko_event_loop_set_custom_event(lights->event_loop, kEventLinkDown);
    }
}

StatusLightsStatus request(StatusLights* lights, StatusLightsApiMessage& message) {
    if(teko_semaphore_acquire(lights->api_semaphore, STATUS_LIGHTS_API_TIMEOUT_MS) != TekoStatusOk) {
        TEKO_LOG_E(kTag, "Request timed out");
        return StatusLightsStatusTimeout;
    }
    StatusLightsStatus status = StatusLightsStatusError;
    message.status = &status;
    message.lock = api_lock_alloc_locked();
    TekoApiLock lock = message.lock;
    lights->api_message = message;
    teko_event_loop_set_custom_event(lights->event_loop, kEventRequest);
    api_lock_wait_unlock_and_free(lock);
    return status;
}

} // namespace

extern "C" {

StatusLightsStatus status_lights_run_preset(StatusLights* lights, StatusLightsPreset preset, Color color) {
    teko_check(lights);
    teko_check(unsigned(preset) < StatusLightsPresetsCount);
    StatusLightsApiMessage message = {};
    message.type = StatusLightsApiMessageTypeRunPreset;
    message.run_preset.preset = preset;
    message.run_preset.color = color;
    return request(lights, message);
}

StatusLightsStatus status_lights_set_brightness(StatusLights* lights, StatusLightsBrightness brightness) {
    teko_check(lights);
    StatusLightsApiMessage message = {};
    message.type = StatusLightsApiMessageTypeSetBrightness;
    message.set_brightness.brightness = brightness;
    return request(lights, message);
}

int32_t status_lights_srv(void*) {
    auto* lights = static_cast<StatusLights*>(calloc(1, sizeof(StatusLights)));
    lights->brightness.val = 100;
    lights->event_loop = teko_event_loop_alloc();
    // Held until the link is up.
    lights->api_semaphore = teko_semaphore_alloc(1, 0);
    lights->intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    teko_event_loop_set_custom_event_callback(lights->event_loop, custom_event_callback, lights);
    teko_state_subscribe(intercom_get_state(lights->intercom), link_state_callback, lights);
    teko_record_create(RECORD_STATUS_LIGHTS, lights);
    for(;;) teko_event_loop_run(lights->event_loop);
}

} // extern "C"
