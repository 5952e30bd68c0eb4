/*
 * Stands in for the board's services and runs one app's thread against them inside the GUI
 * harness. The service functions share one record, g_calls, which takes down what the app asked
 * for and also holds the values they answer with. Changes to brightness, volume and light go out
 * through state cells and a pubsub created on first use, so an app's subscriptions work as usual.
 * A run clears the old calls, creates the service records, starts the app, lets the test body act
 * on it and then joins its thread.
 */
#include "app_board.h"

#include <audio.h>
#include <desktop.h>
#include <device_name.h>
#include <front_display.h>
#include <loader.h>
#include <low_power.h>
#include <power.h>
#include <status_lights.h>

#include <lvgl.h>

#include <core/kernel.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>

#include <cmath>
#include <cstdio>

namespace {

board_test::AppCalls g_calls;
// The records whose objects the board's services never look into.
int g_marker;
// These are allocated at first use and kept between runs, so each later call gets the same object.
TekoState* g_brightness = nullptr;
TekoPubSub* g_audio_events = nullptr;
TekoState* g_light = nullptr;

TekoState* brightness_cell() {
    if(!g_brightness) {
        g_brightness = teko_state_alloc(sizeof(BrightnessControlState));
        // A new cell is filled at once, so its first reader finds the value a test may have set
        // beforehand.
        teko_state_set(g_brightness, &g_calls.brightness);
    }
    return g_brightness;
}

TekoPubSub* audio_events() {
    if(!g_audio_events) g_audio_events = teko_pubsub_alloc();
    return g_audio_events;
}

TekoState* light_cell() {
    if(!g_light) {
        g_light = teko_state_alloc(sizeof(LightSensorState));
        teko_state_set(g_light, &g_calls.light);
    }
    return g_light;
}

// Alpha comes first: a=255, r=255, g=128, b=0 gives "#FFFF8000", nine characters that fit the
// buffer with their terminator.
std::string colour_text(Color color) {
    char text[16];
    snprintf(text, sizeof(text), "#%02X%02X%02X%02X", color.a, color.r, color.g, color.b);
    return text;
}

} // namespace

// The board's services: each records the call and answers as the real one would.
extern "C" {

bool desktop_replace_current_app(Desktop*, const char* name, const char* args) {
    // Without arguments only the name is recorded, with no trailing space.
    g_calls.replaced.push_back(args ? std::string(name) + " " + args : std::string(name));
    return true;
}

void desktop_pin_current_app(Desktop*, bool pin) {
    g_calls.pins.push_back(pin);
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
    // A refused power-off is not counted, so power_offs holds only the accepted ones.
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
    // Presets, overrides and resets go into one list, so a test can check their order as well as
    // their content.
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
    return brightness_cell();
}

// Applied at once, on the caller's thread: the service would tell its subscribers from its own.
void brightness_control_set_auto_brightness(BrightnessControl*) {
    g_calls.brightness_requests.push_back("auto");
    // Only the mode changes; the other fields keep what the last setting left there.
    g_calls.brightness.mode = BrightnessControlBrightnessModeAuto;
    teko_state_set(brightness_cell(), &g_calls.brightness);
}

void brightness_control_set_manual_brightness(BrightnessControl*, uint8_t brightness) {
    g_calls.brightness_requests.push_back("manual " + std::to_string(brightness));
    g_calls.brightness = {BrightnessControlBrightnessModeManual, brightness, brightness};
    teko_state_set(brightness_cell(), &g_calls.brightness);
}

float audio_get_volume(Audio*) {
    return g_calls.volume;
}

void audio_set_volume(Audio*, float volume) {
    // The volume is kept in whole percent: 0.333 is stored as 0.33 and listed as 33. It must be
    // stored before the event goes out, since the event carries only its type and a subscriber has
    // to ask for the value.
    g_calls.volume = std::round(volume * 100.0f) / 100.0f;
    g_calls.volumes_set.push_back(int(std::lround(volume * 100.0f)));
    const AudioEvent event = {AudioEventVolumeUpdate};
    teko_pubsub_publish(audio_events(), &event);
}

bool audio_play_file(Audio*, const char* file_name) {
    g_calls.sounds.push_back(file_name);
    return true;
}

TekoPubSub* audio_get_pubsub(Audio*) {
    return audio_events();
}

void time_get_settings(const Time*, TimeSettings* out) {
    *out = g_calls.time_settings;
}

bool time_set_settings(Time*, const TimeSettings* settings) {
    // The calling thread is noted before the failure check, so a write that is made to fail still
    // shows where it came from.
    g_calls.time_write_threads.push_back(teko_thread_get_name(teko_thread_get_current_id()));
    if(g_calls.time_write_fails) return false;
    g_calls.time_settings = *settings;
    g_calls.time_writes.push_back(*settings);
    return true;
}

TekoState* light_sensor_get_state(LightSensor*) {
    return light_cell();
}

bool light_sensor_get_raw_data(LightSensor*, LightSensorLightWavelength wavelength, uint16_t* raw) {
    // The wavelength is the index into light_raw, so anything past the last known one is refused
    // before the array is read, and the output stays untouched.
    if(wavelength > LightSensorLightWavelength840nm) return false;
    *raw = g_calls.light_raw[wavelength];
    return true;
}

void front_display_sleep_mode(FrontDisplaySrv*, bool sleep) {
    g_calls.front_sleep.push_back(sleep);
}

} // extern "C"

namespace board_test {

AppCalls& calls() {
    return g_calls;
}

// Acts as a change made by someone other than the app: subscribers hear of it, but
// brightness_requests gets no entry.
void set_brightness_elsewhere(const BrightnessControlState& state) {
    g_calls.brightness = state;
    teko_state_set(brightness_cell(), &state);
}

// Publishes like audio_set_volume but adds nothing to volumes_set and does not round.
void set_volume_elsewhere(float volume) {
    g_calls.volume = volume;
    const AudioEvent event = {AudioEventVolumeUpdate};
    teko_pubsub_publish(audio_events(), &event);
}

void set_light(const LightSensorState& state) {
    g_calls.light = state;
    teko_state_set(light_cell(), &state);
}

// The hook before_app runs when the service records exist but the app's thread does not, which is
// the place to prepare what the app reads at its start.
void AppBoard::run_app(const AppRow& row, const char* args, const std::function<void()>& body,
                       const std::function<void()>& before_app) {
    // Clears the recorded calls but keeps the answers a test set up before the run. A new field
    // that serves as an answer must be copied here too, or its value is lost when the run begins.
    const AppCalls reported = g_calls;
    g_calls = {};
    g_calls.volume = reported.volume;
    g_calls.brightness = reported.brightness;
    g_calls.device_name = reported.device_name;
    g_calls.usb_connected = reported.usb_connected;
    g_calls.time_settings = reported.time_settings;
    g_calls.time_write_fails = reported.time_write_fails;
    g_calls.light = reported.light;
    g_calls.light_raw[0] = reported.light_raw[0];
    g_calls.light_raw[1] = reported.light_raw[1];
    // A test that set no zone gets the service's own default zone.
    if(!g_calls.time_settings.timezone.name) utz_get_zone_by_name("New York", &g_calls.time_settings.timezone);
    log_ = std::make_unique<sim_test::LogCapture>();
    run_gui(
        [] {
            for(const char* record :
                {RECORD_DESKTOP, RECORD_LOADER, RECORD_LOW_POWER, RECORD_DEVICE_NAME, RECORD_STATUS_LIGHTS,
                 RECORD_BRIGHTNESS_CONTROL, RECORD_AUDIO, RECORD_TIME, RECORD_LIGHT_SENSOR}) {
                // All these records share one dummy address, which works because the functions
                // above ignore their service pointer.
                teko_record_create(record, &g_marker);
            }
        },
        [&] {
            if(before_app) before_app();
            start_app(row, args);
            body();
            // An app still running gets signal 0 and must end on it, because the join that follows
            // has no time limit.
            if(!app_ended()) signal(0);
            teko_thread_join(app_thread);
            teko_thread_free(app_thread);
            // Cleared so that start_app in a later run does not join a thread already freed.
            app_thread = nullptr;
        });
    log_.reset();
}

void AppBoard::start_app(const AppRow& row, const char* args) {
    // Starting again within a run waits for the earlier app without signalling it, so that app
    // must already be ending. The wait also keeps args_ from being overwritten while the earlier
    // app may still read it.
    if(app_thread) {
        teko_thread_join(app_thread);
        teko_thread_free(app_thread);
    }
    // The loader gives an app a copy of its argument for its whole run.
    args_ = args ? args : "";
    // A null argument is passed on as null, whereas an empty string arrives as a pointer to an
    // empty string.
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
    // Checks every 10 ms, so the limit is rounded up: 25 allows three waits, 30 ms. With 0 it only
    // reports the present state.
    for(uint32_t waited = 0; !app_ended() && waited < ms; waited += 10) teko_delay_ms(10);
    return app_ended();
}

namespace {

void collect_texts(lv_obj_t* obj, std::vector<std::string>* out) {
    // A hidden object ends the descent, so labels beneath it are left out even if their own flag
    // is clear. The others are listed parent first, then children in index order.
    if(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return;
    if(lv_obj_check_type(obj, &lv_label_class)) out->push_back(lv_label_get_text(obj));
    for(uint32_t i = 0; i < lv_obj_get_child_count(obj); i++) collect_texts(lv_obj_get_child(obj, int32_t(i)), out);
}

} // namespace

std::vector<std::string> AppBoard::shown_texts(GuiDisplayId display) {
    std::vector<std::string> texts;
    // The lock is held for the whole walk so the widget tree cannot change under it; the texts are
    // copied, so the result stays valid after unlocking.
    gui_lock(gui);
    Widget* root = gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdMain), display);
    collect_texts(reinterpret_cast<lv_obj_t*>(root), &texts);
    gui_unlock(gui);
    return texts;
}

// Sends a single event with a sequence number of its own, for tests that need to place each stage
// of a key themselves.
void AppBoard::key(InputKey key, InputType type, uint32_t settle_ms) {
    const InputEvent event = {uint8_t(key), uint8_t(type), 0, ++sequence_};
    publish_input(event);
    teko_delay_ms(2 * GUI_TICK_MS);
    teko_delay_ms(settle_ms);
}

void AppBoard::press(InputKey key, uint32_t settle_ms) {
    // The three events of one press share a sequence number, which ties them together as one
    // gesture.
    const uint32_t sequence = ++sequence_;
    for(InputType type : {InputTypePress, InputTypeShort, InputTypeRelease}) {
        const InputEvent event = {uint8_t(key), uint8_t(type), 0, sequence};
        publish_input(event);
        // Two GUI ticks pass between the events, giving the GUI time to handle each before the
        // next arrives.
        teko_delay_ms(2 * GUI_TICK_MS);
    }
    teko_delay_ms(settle_ms);
}

} // namespace board_test
