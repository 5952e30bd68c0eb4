#include "app_board.h"

#include <audio.h>
#include <desktop.h>
#include <device_name.h>
#include <loader.h>
#include <low_power.h>
#include <power.h>
#include <status_lights.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <cstdio>

namespace {

board_test::AppCalls g_calls;
// The records whose objects the board's services never look into.
int g_marker;

std::string colour_text(Color color) {
    char text[16];
    snprintf(text, sizeof(text), "#%02X%02X%02X%02X", color.a, color.r, color.g, color.b);
    return text;
}

} // namespace

// The board's services: each records the call and answers as the real one would.
extern "C" {

bool desktop_replace_current_app(Desktop*, const char* name, const char* args) {
    g_calls.replaced.push_back(args ? std::string(name) + " " + args : std::string(name));
    return true;
}

bool loader_set_priority(Loader*, size_t priority) {
    g_calls.priorities.push_back(priority);
    return true;
}

size_t loader_get_priority(Loader*) {
    return g_calls.priorities.empty() ? 0 : g_calls.priorities.back();
}

void low_power_lock(LowPower*) {
    g_calls.low_power_locks++;
}

void low_power_unlock(LowPower*) {
    g_calls.low_power_unlocks++;
}

bool power_off(Power*) {
    if(g_calls.usb_connected) return false;
    g_calls.power_offs++;
    return true;
}

bool power_is_usb_connected(Power*) {
    return g_calls.usb_connected;
}

void device_name_get(DeviceName*, TekoString* name) {
    teko_string_set_str(name, g_calls.device_name.c_str());
}

StatusLightsStatus status_lights_run_preset(StatusLights*, StatusLightsPreset preset, Color color) {
    g_calls.lights.push_back("preset " + std::to_string(preset) + " " + colour_text(color));
    return StatusLightsStatusOk;
}

void brightness_control_set_brightness_override(BrightnessControl*, BrightnessControlModule module, uint8_t value) {
    if(module == BrightnessControlModuleStatusLights) g_calls.lights.push_back("override " + std::to_string(value));
}

void brightness_control_reset_brightness_override(BrightnessControl*, BrightnessControlModule module) {
    if(module == BrightnessControlModuleStatusLights) g_calls.lights.push_back("reset");
}

TekoState* brightness_control_get_state(const BrightnessControl*) {
    static TekoState* cell = nullptr;
    if(!cell) cell = teko_state_alloc(sizeof(BrightnessControlState));
    teko_state_set(cell, &g_calls.brightness);
    return cell;
}

float audio_get_volume(Audio*) {
    return g_calls.volume;
}

} // extern "C"

namespace board_test {

AppCalls& calls() {
    return g_calls;
}

void AppBoard::run_app(const AppRow& row, const char* args, const std::function<void()>& body,
                       const std::function<void()>& before_app) {
    const AppCalls reported = g_calls;
    g_calls = {};
    g_calls.volume = reported.volume;
    g_calls.brightness = reported.brightness;
    g_calls.device_name = reported.device_name;
    g_calls.usb_connected = reported.usb_connected;
    log_ = std::make_unique<sim_test::LogCapture>();
    run_gui(
        [] {
            for(const char* record : {RECORD_DESKTOP, RECORD_LOADER, RECORD_LOW_POWER, RECORD_DEVICE_NAME,
                                      RECORD_STATUS_LIGHTS, RECORD_BRIGHTNESS_CONTROL, RECORD_AUDIO}) {
                teko_record_create(record, &g_marker);
            }
        },
        [&] {
            if(before_app) before_app();
            start_app(row, args);
            body();
            if(!app_ended()) signal(0);
            teko_thread_join(app_thread);
            teko_thread_free(app_thread);
            app_thread = nullptr;
        });
    log_.reset();
}

void AppBoard::start_app(const AppRow& row, const char* args) {
    if(app_thread) {
        teko_thread_join(app_thread);
        teko_thread_free(app_thread);
    }
    // The loader gives an app a copy of its argument for its whole run.
    args_ = args ? args : "";
    app_thread = teko_thread_alloc_ex(row.name, row.stack, row.body, args ? args_.data() : nullptr);
    teko_thread_set_appid(app_thread, row.appid);
    teko_thread_start(app_thread);
    settle();
}

bool AppBoard::signal(uint32_t signal) {
    return teko_thread_signal(app_thread, signal, nullptr);
}

bool AppBoard::app_ended() {
    return teko_thread_get_state(app_thread) == TekoThreadStateStopped;
}

bool AppBoard::wait_for_end(uint32_t ms) {
    for(uint32_t waited = 0; !app_ended() && waited < ms; waited += 10) teko_delay_ms(10);
    return app_ended();
}

void AppBoard::key(InputKey key, InputType type, uint32_t settle_ms) {
    const InputEvent event = {uint8_t(key), uint8_t(type), 0, ++sequence_};
    publish_input(event);
    teko_delay_ms(2 * GUI_TICK_MS);
    teko_delay_ms(settle_ms);
}

void AppBoard::press(InputKey key, uint32_t settle_ms) {
    const uint32_t sequence = ++sequence_;
    for(InputType type : {InputTypePress, InputTypeShort, InputTypeRelease}) {
        const InputEvent event = {uint8_t(key), uint8_t(type), 0, sequence};
        publish_input(event);
        teko_delay_ms(2 * GUI_TICK_MS);
    }
    teko_delay_ms(settle_ms);
}

} // namespace board_test
