#include "input.h"

#include <intercom.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "Input";
constexpr uint32_t kReleaseShift = InputKeyMAX;
constexpr uint8_t kSwitchUnknown = InputSwitchPositionMAX;

} // namespace

struct InputPinState {
    TekoEventLoopTimer* press_timer;
    uint32_t sequence;
    InputKey key;
    uint8_t press_counter;
    Input* input;
};

struct Input {
    TekoPubSub* event_pubsub;
    TekoState* switch_pos;
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* switch_startup_timer;
    InputPinState* pin_states;
    uint32_t sequence;
};

namespace {

void update_absolute_state(Input* input, const InputEvent& event) {
    teko_check(event.type == InputTypePress || event.type == InputTypeRelease);
    if(event.type == InputTypePress && event.key >= InputKeyVorn && event.key <= InputKeySettings) {
        const uint8_t position = uint8_t(event.key - InputKeyVorn);
        teko_state_set(input->switch_pos, &position);
    }
}

void press_timer_callback(void* context) {
    auto* pin = static_cast<InputPinState*>(context);
    pin->press_counter++;
    InputEvent event = {uint8_t(pin->key), InputTypeLong, 0, pin->sequence};
    if(pin->press_counter == 2) {
        teko_pubsub_publish(pin->input->event_pubsub, &event);
    } else if(pin->press_counter > 2) {
        pin->press_counter = 2;
        event.type = InputTypeRepeat;
        teko_pubsub_publish(pin->input->event_pubsub, &event);
    }
}

void custom_event_callback(uint32_t events, void* context) {
    auto* input = static_cast<Input*>(context);
    for(uint32_t key = 0; key < InputKeyMAX; key++) {
        InputPinState* pin = &input->pin_states[key];
        if(events & (1u << key)) {
            input->sequence++;
            pin->sequence = input->sequence;
            InputEvent event = {uint8_t(key), InputTypePress, 0, pin->sequence};
            teko_event_loop_timer_start(pin->press_timer, INPUT_PRESS_TICK_MS);
            update_absolute_state(input, event);
            teko_pubsub_publish(input->event_pubsub, &event);
        }
        if(events & (1u << (key + kReleaseShift))) {
            InputEvent event = {uint8_t(key), InputTypeShort, 0, pin->sequence};
            teko_event_loop_timer_stop(pin->press_timer);
            if(pin->press_counter < 2) teko_pubsub_publish(input->event_pubsub, &event);
            pin->press_counter = 0;
            event.type = InputTypeRelease;
            update_absolute_state(input, event);
            teko_pubsub_publish(input->event_pubsub, &event);
        }
    }
}

void switch_startup_timer_callback(void* context) {
    auto* input = static_cast<Input*>(context);
    uint8_t position = 0;
    teko_state_get(input->switch_pos, &position);
    if(position == kSwitchUnknown) {
        position = InputSwitchPositionVorn;
        teko_state_set(input->switch_pos, &position);
    }
}

} // namespace

extern "C" {

InputReportAction input_report_decode(const uint8_t* data, size_t size, InputKey* key) {
    teko_check(key);
    if(!data || size != INPUT_REPORT_SIZE) return InputReportActionNone;
    switch(data[0]) {
    case InputDeviceButton:
        // A button or position beyond the defined ones would raise another key's bits.
        if(data[2] > InputButtonStart) return InputReportActionNone;
        *key = InputKey(InputKeyOk + data[2]);
        return data[3] == InputActionPress ? InputReportActionPress : InputReportActionRelease;
    case InputDeviceSwitch:
        if(data[2] > InputSwitchPositionSettings) return InputReportActionNone;
        *key = InputKey(InputKeyVorn + data[2]);
        return InputReportActionToggle;
    case InputDeviceEncoder: {
        const int16_t delta = int16_t(uint16_t(data[2]) | uint16_t(data[3]) << 8);
        *key = delta > 0 ? InputKeyUp : InputKeyDown;
        return InputReportActionToggle;
    }
    default:
        return InputReportActionNone;
    }
}

void input_intercom_rx_callback(const uint8_t* data, size_t size, void* context) {
    teko_check(context);
    auto* input = static_cast<Input*>(context);
    InputKey key = InputKeyMAX;
    switch(input_report_decode(data, size, &key)) {
    case InputReportActionPress:
        input_key_press(input, key);
        break;
    case InputReportActionRelease:
        input_key_release(input, key);
        break;
    case InputReportActionToggle:
        input_key_toggle(input, key);
        break;
    case InputReportActionNone:
        if(size != INPUT_REPORT_SIZE) {
            TEKO_LOG_W(kTag, "Dropped a report of %u bytes", unsigned(size));
        } else {
            TEKO_LOG_W(kTag, "Dropped a report of device %u with value %u", data[0], data[2]);
        }
        break;
    }
}

void input_key_press(Input* input, InputKey key) {
    teko_check(input);
    teko_check(key < InputKeyMAX);
    teko_event_loop_set_custom_event(input->event_loop, 1u << key);
}

void input_key_release(Input* input, InputKey key) {
    teko_check(input);
    teko_check(key < InputKeyMAX);
    teko_event_loop_set_custom_event(input->event_loop, 1u << (key + kReleaseShift));
}

void input_key_toggle(Input* input, InputKey key) {
    teko_check(input);
    teko_check(key < InputKeyMAX);
    teko_event_loop_set_custom_event(input->event_loop, (1u << key) | (1u << (key + kReleaseShift)));
}

TekoState* input_get_switch_pos(Input* input) {
    teko_check(input);
    return input->switch_pos;
}

TekoPubSub* input_get_event_pubsub(Input* input) {
    teko_check(input);
    return input->event_pubsub;
}

const char* input_get_key_name(InputKey key) {
    static const char* const kNames[InputKeyMAX] = {
        "InputKeyUp",    "InputKeyDown", "InputKeyRight",  "InputKeyLeft", "InputKeyOk",   "InputKeyBack",
        "InputKeyStart", "InputKeyVorn", "InputKeyCustom", "InputKeyOff",  "InputKeyApps", "InputKeySettings",
    };
    teko_check(unsigned(key) < InputKeyMAX);
    return kNames[key];
}

const char* input_get_type_name(InputType type) {
    static const char* const kNames[InputTypeMAX] = {
        "InputTypePress", "InputTypeRelease", "InputTypeShort", "InputTypeLong", "InputTypeRepeat",
    };
    teko_check(unsigned(type) < InputTypeMAX);
    return kNames[type];
}

int32_t input_srv(void*) {
    auto* input = static_cast<Input*>(calloc(1, sizeof(Input)));
    input->event_pubsub = teko_pubsub_alloc();
    input->event_loop = teko_event_loop_alloc();
    teko_record_create(RECORD_INPUT_EVENTS, input->event_pubsub);
    input->pin_states = static_cast<InputPinState*>(calloc(InputKeyMAX, sizeof(InputPinState)));
    for(uint32_t key = 0; key < InputKeyMAX; key++) {
        InputPinState* pin = &input->pin_states[key];
        pin->key = InputKey(key);
        pin->input = input;
        pin->press_timer =
            teko_event_loop_timer_alloc(input->event_loop, press_timer_callback, TekoEventLoopTimerTypePeriodic, pin);
    }
    teko_event_loop_set_custom_event_callback(input->event_loop, custom_event_callback, input);
    input->switch_pos = teko_state_alloc(1);
    teko_state_set(input->switch_pos, &kSwitchUnknown);
    input->switch_startup_timer = teko_event_loop_timer_alloc(input->event_loop, switch_startup_timer_callback,
                                                              TekoEventLoopTimerTypeOnce, input);
    teko_event_loop_timer_start(input->switch_startup_timer, INPUT_SWITCH_DEFAULT_MS);
    teko_record_create(RECORD_INPUT, input);

    auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    intercom_channel_open(intercom, IntercomChannelIdInput, input_intercom_rx_callback, input);
    teko_event_loop_run(input->event_loop);
    return 0;
}

} // extern "C"
