#include "device_name.h"

#include "device_name_settings.h"

#include <device_info.h>
#include <mqtt.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTag = "DeviceName";
constexpr const char* kStateTopic = "state";
// The cloud link's hub calls on its thread with the hub's lock held, while this thread may be publishing to the
// link: a due publication of the name is this custom event of the loop, which never waits and coalesces.
constexpr uint32_t kEventPublishDue = 1;

typedef enum {
    DeviceNameMessageTypeSetName = 0,
    DeviceNameMessageTypeMqttPublish = 1,
    DeviceNameMessageTypeMax = 2,
} DeviceNameMessageType;

struct DeviceNameMessage {
    TekoApiLock api_lock;
    DeviceNameMessageType type;
    struct {
        const char* name;
        DeviceNameError* error;
    } data;
};

bool allowed(unsigned char c) {
    if((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return true;
    return c != 0 && strchr("!()-_=+;:,.?'|#$%^&*[]{}/\\\"<>@", c) != nullptr;
}

} // namespace

struct DeviceName {
    TekoEventLoop* event_loop;
    TekoMessageQueue* queue;
    TekoState* state;
    Mqtt* mqtt;
};

namespace {

void copy_name(char (&out)[DEVICE_NAME_MAX_LENGTH + 1], const char* name) {
    // Cut to the buffer and always terminated.
    std::snprintf(out, sizeof(out), "%s", name);
}

void publish_name(DeviceName* device_name) {
    DeviceNameInfo info;
    teko_state_get(device_name->state, &info);
    // Built by the JSON library: a name may hold '"' and '\'.
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "name", info.name);
    char* text = cJSON_PrintUnformatted(object);
    cJSON_Delete(object);
    if(text) {
        mqtt_publish(device_name->mqtt, MqttQosAtLeastOnce, kStateTopic, text, strlen(text));
        cJSON_free(text);
    }
}

void set_name_handler(DeviceName* device_name, DeviceNameMessage* message) {
    const DeviceNameError error = device_name_validate(message->data.name);
    if(error != DeviceNameErrorNone) {
        *message->data.error = error;
        return;
    }
    DeviceNameSettings settings = {};
    copy_name(settings.name, message->data.name);
    if(!device_name_settings_save(&settings)) {
        *message->data.error = DeviceNameErrorSaveFailed;
        return;
    }
    TEKO_LOG_I(kTag, "New name: %s", settings.name);
    DeviceNameInfo info = {};
    copy_name(info.name, settings.name);
    teko_state_set(device_name->state, &info);
    publish_name(device_name);
    *message->data.error = DeviceNameErrorNone;
}

void queue_callback(TekoEventLoopObject, void* context) {
    auto* device_name = static_cast<DeviceName*>(context);
    DeviceNameMessage message;
    teko_check(teko_message_queue_get(device_name->queue, &message, TekoWaitForever) == TekoStatusOk);
    teko_check(message.type < DeviceNameMessageTypeMax);
    if(message.type == DeviceNameMessageTypeSetName) {
        set_name_handler(device_name, &message);
    } else {
        publish_name(device_name);
    }
    if(message.api_lock) api_lock_unlock(message.api_lock);
}

void mqtt_event_callback(const void* raw, void* context) {
    auto* device_name = static_cast<DeviceName*>(context);
    const auto* event = static_cast<const MqttEvent*>(raw);
    if(event->type == MqttEventTypeStatusChanged && event->status == MqttStatusConnectedLinked) {
        teko_event_loop_set_custom_event(device_name->event_loop, kEventPublishDue);
    }
}

void publish_due(uint32_t, void* context) {
    publish_name(static_cast<DeviceName*>(context));
}

// The name is always the last fact of its segment.
void name_segment(PropertyValueCallback print, char, void* segment_context, void* print_context) {
    auto* device_name = static_cast<DeviceName*>(segment_context);
    DeviceNameInfo info;
    teko_state_get(device_name->state, &info);
    print("name", info.name, true, print_context);
}

} // namespace

extern "C" {

DeviceNameError device_name_validate(const char* name) {
    teko_check(name);
    const size_t length = strnlen(name, DEVICE_NAME_MAX_LENGTH + 1);
    if(length == 0) return DeviceNameErrorEmpty;
    bool only_spaces = true;
    for(const char* c = name; *c; c++) {
        if(!allowed(static_cast<unsigned char>(*c))) return DeviceNameErrorIllegalChar;
        if(*c != ' ') only_spaces = false;
    }
    if(only_spaces) return DeviceNameErrorOnlySpaces;
    if(length > DEVICE_NAME_MAX_LENGTH) return DeviceNameErrorTooLong;
    return DeviceNameErrorNone;
}

void device_name_get(DeviceName* device_name, TekoString* name) {
    teko_check(device_name && name);
    DeviceNameInfo info;
    teko_state_get(device_name->state, &info);
    teko_string_set_str(name, info.name);
}

DeviceNameError device_name_set(DeviceName* device_name, const char* name) {
    teko_check(device_name && name);
    DeviceNameError error = DeviceNameErrorMax;
    DeviceNameMessage message = {api_lock_alloc_locked(), DeviceNameMessageTypeSetName, {name, &error}};
    teko_check(teko_message_queue_put(device_name->queue, &message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message.api_lock);
    return error;
}

TekoState* device_name_get_state(const DeviceName* device_name) {
    teko_check(device_name);
    return device_name->state;
}

int32_t device_name_srv(void*) {
    auto* device_name = static_cast<DeviceName*>(calloc(1, sizeof(DeviceName)));
    device_name->event_loop = teko_event_loop_alloc();
    device_name->queue = teko_message_queue_alloc(1, sizeof(DeviceNameMessage));
    device_name->state = teko_state_alloc(sizeof(DeviceNameInfo));
    DeviceNameSettings settings = {};
    device_name_settings_load(&settings);
    DeviceNameInfo info = {};
    copy_name(info.name, settings.name);
    teko_state_set(device_name->state, &info);
    TEKO_LOG_I(kTag, "Device name: %s", info.name);
    teko_event_loop_subscribe_message_queue(device_name->event_loop, device_name->queue, TekoEventLoopEventIn,
                                            queue_callback, device_name);
    teko_event_loop_set_custom_event_callback(device_name->event_loop, publish_due, device_name);
    device_name->mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
    teko_pubsub_subscribe(mqtt_get_pubsub(device_name->mqtt), mqtt_event_callback, device_name);
    auto* device_info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
    device_info_register_segment(device_info, name_segment, device_name);
    teko_record_create(RECORD_DEVICE_NAME, device_name);
    for(;;) teko_event_loop_run(device_name->event_loop);
}

} // extern "C"
