#include "brightness_control.h"

#include "brightness_conv.h"
#include "settings/brightness_settings.h"

#include <back_display.h>
#include <front_display.h>
#include <light_sensor.h>
#include <status_lights.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <cmath>

namespace {

constexpr const char* kTag = "BrightCtrl";
constexpr uint32_t kQueueLength = 4;
// A light update that cannot wait is dropped: the next one comes a second later.
constexpr uint32_t kLightSensorPostTimeoutMs = 10;

typedef enum {
    MessageTypeSetManualBrightness = 0,
    MessageTypeSetAutoBrightness = 1,
    MessageTypeLightSensor = 2,
    MessageTypeSetOverride = 3,
    MessageTypeMax,
} MessageType;

struct Message {
    MessageType type;
    union {
        UserBrightness user_brightness;
        LightSensorLevel light_sensor_level;
        struct {
            bool enabled;
            BrightnessControlModule module;
            InternalBrightness value;
        } override;
    };
};

} // namespace

struct BrightnessControl {
    TekoEventLoop* event_loop;
    TekoMessageQueue* message_queue;
    FrontDisplaySrv* front_display;
    BackDisplaySrv* back_display;
    StatusLights* status_lights;
    TekoState* state;
    bool is_auto;
    UserBrightness manual_brightness;
    LightSensorLevel last_light_sensor_level;
    bool is_overridden[BrightnessControlModuleMax];
    InternalBrightness brightness_override[BrightnessControlModuleMax];
};

namespace {

InternalBrightness effective(const BrightnessControl* control) {
    return control->is_auto ? brightness_conv_light_level_to_internal(control->last_light_sensor_level.val)
                            : brightness_conv_user_to_internal(control->manual_brightness);
}

InternalBrightness target(const BrightnessControl* control, BrightnessControlModule module, InternalBrightness value) {
    return control->is_overridden[module] ? control->brightness_override[module] : value;
}

void apply_brightness(BrightnessControl* control) {
    const InternalBrightness value = effective(control);
    TEKO_LOG_D(kTag, "Set brightness %.2f", double(value.val));
    front_display_set_brightness(control->front_display, brightness_conv_internal_to_front(target(
                                                             control, BrightnessControlModuleFrontDisplay, value)));
    back_display_set_contrast(control->back_display, {brightness_conv_internal_to_back(
                                                         target(control, BrightnessControlModuleBackDisplay, value))});
    status_lights_set_brightness(
        control->status_lights,
        {brightness_conv_internal_to_status(target(control, BrightnessControlModuleStatusLights, value))});
}

void update_state(BrightnessControl* control) {
    const BrightnessControlState state = {
        uint8_t(control->is_auto ? BrightnessControlBrightnessModeAuto : BrightnessControlBrightnessModeManual),
        brightness_conv_internal_to_user(effective(control)).val,
        control->manual_brightness.val,
    };
    teko_state_set(control->state, &state);
}

void save_settings(const BrightnessControl* control) {
    const BrightnessSettings settings = {
        uint8_t(control->is_auto ? BrightnessControlBrightnessModeAuto : BrightnessControlBrightnessModeManual),
        control->manual_brightness.val,
    };
    if(!brightness_settings_save(&settings)) TEKO_LOG_E(kTag, "Failed to save settings");
}

void handle_set_manual(BrightnessControl* control, const Message* message) {
    control->is_auto = false;
    control->manual_brightness = message->user_brightness;
    apply_brightness(control);
    save_settings(control);
    update_state(control);
}

void handle_set_auto(BrightnessControl* control, const Message*) {
    control->is_auto = true;
    apply_brightness(control);
    save_settings(control);
    update_state(control);
}

void handle_light_sensor(BrightnessControl* control, const Message* message) {
    if(message->light_sensor_level.val == control->last_light_sensor_level.val) return;
    TEKO_LOG_I(kTag, "Light sensor brightness: %hhu", message->light_sensor_level.val);
    control->last_light_sensor_level = message->light_sensor_level;
    if(control->is_auto) {
        apply_brightness(control);
        update_state(control);
    }
}

void handle_set_override(BrightnessControl* control, const Message* message) {
    teko_check(message->override.module < BrightnessControlModuleMax);
    control->is_overridden[message->override.module] = message->override.enabled;
    control->brightness_override[message->override.module] = message->override.value;
    apply_brightness(control);
}

using Handler = void (*)(BrightnessControl*, const Message*);
const Handler kHandlers[MessageTypeMax] = {handle_set_manual, handle_set_auto, handle_light_sensor,
                                           handle_set_override};

void message_arrived(TekoEventLoopObject, void* context) {
    auto* control = static_cast<BrightnessControl*>(context);
    Message message;
    teko_check(teko_message_queue_get(control->message_queue, &message, 0) == TekoStatusOk);
    teko_check(message.type < MessageTypeMax);
    kHandlers[message.type](control, &message);
}

void post(const BrightnessControl* control, const Message& message) {
    teko_check(control);
    teko_check(teko_message_queue_put(control->message_queue, &message, TekoWaitForever) == TekoStatusOk);
}

void light_sensor_changed(const void* value, void* context) {
    auto* control = static_cast<BrightnessControl*>(context);
    Message message{};
    message.type = MessageTypeLightSensor;
    message.light_sensor_level = static_cast<const LightSensorState*>(value)->level;
    teko_message_queue_put(control->message_queue, &message, kLightSensorPostTimeoutMs);
}

BrightnessControl* brightness_control_alloc() {
    auto* control = new BrightnessControl{};
    control->event_loop = teko_event_loop_alloc();
    control->message_queue = teko_message_queue_alloc(kQueueLength, sizeof(Message));
    teko_event_loop_subscribe_message_queue(control->event_loop, control->message_queue, TekoEventLoopEventIn,
                                            message_arrived, control);
    control->front_display = static_cast<FrontDisplaySrv*>(teko_record_open(RECORD_FRONT_DISPLAY));
    control->back_display = static_cast<BackDisplaySrv*>(teko_record_open(RECORD_BACK_DISPLAY));
    control->status_lights = static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
    auto* sensor = static_cast<LightSensor*>(teko_record_open(RECORD_LIGHT_SENSOR));
    LightSensorState light{};
    teko_state_get_subscribe(light_sensor_get_state(sensor), &light, light_sensor_changed, control);
    control->last_light_sensor_level = light.level;
    BrightnessSettings settings{};
    brightness_settings_load(&settings);
    control->is_auto = settings.mode == BrightnessControlBrightnessModeAuto;
    control->manual_brightness = brightness_conv_int_to_user_clamped(settings.brightness);
    control->state = teko_state_alloc(sizeof(BrightnessControlState));
    update_state(control);
    apply_brightness(control);
    return control;
}

} // namespace

extern "C" {

int32_t brightness_control_srv(void*) {
    BrightnessControl* control = brightness_control_alloc();
    teko_record_create(RECORD_BRIGHTNESS_CONTROL, control);
    for(;;) teko_event_loop_run(control->event_loop);
}

void brightness_control_set_auto_brightness(BrightnessControl* control) {
    Message message{};
    message.type = MessageTypeSetAutoBrightness;
    post(control, message);
}

void brightness_control_set_manual_brightness(BrightnessControl* control, uint8_t brightness) {
    Message message{};
    message.type = MessageTypeSetManualBrightness;
    message.user_brightness = brightness_conv_int_to_user_clamped(brightness);
    post(control, message);
}

void brightness_control_set_brightness_override(BrightnessControl* control, BrightnessControlModule module,
                                                uint8_t value) {
    teko_check(module < BrightnessControlModuleMax);
    Message message{};
    message.type = MessageTypeSetOverride;
    message.override = {true, module, brightness_conv_user_to_internal(brightness_conv_int_to_user_clamped(value))};
    post(control, message);
}

void brightness_control_reset_brightness_override(BrightnessControl* control, BrightnessControlModule module) {
    teko_check(module < BrightnessControlModuleMax);
    Message message{};
    message.type = MessageTypeSetOverride;
    message.override = {false, module, {0}};
    post(control, message);
}

TekoState* brightness_control_get_state(const BrightnessControl* control) {
    teko_check(control);
    return control->state;
}

} // extern "C"
