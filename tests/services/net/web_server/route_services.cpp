/*
 * Answers the canvas, GUI, brightness, power and app launcher calls of the route code from memory,
 * so that a test can set the outcome and look at what was asked. Drawings and deletions are
 * recorded in one shared Canvas under its mutex, and a draw is completed later from a thread of
 * its own. The running app is a single string with its own mutex. publish_records() must come
 * before any brightness call, and reset() puts the canvas and the running app back to their
 * starting values between tests.
 */
#include "route_services.h"

#include <brightness_control.h>
#include <gui.h>
#include <js_app_launcher.h>
#include <power.h>
#include <updater.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>

namespace route_test {

namespace {

std::mutex g_app_mutex;
// Guarded by g_app_mutex; an empty string means that no app is running.
std::string g_app;

// Holds the result and delay as they were when the draw was asked, so a test that changes the
// canvas afterwards doesn't alter a draw under way. The completing thread owns it and deletes it
// after the callback.
struct Completion {
    CanvasDrawCallback callback;
    void* context;
    CanvasResult result;
    uint32_t delay_ms;
};

// Finished threads are reaped by the test's reaper; the list only keeps them reachable.
std::vector<TekoThread*>& completers() {
    static auto* threads = new std::vector<TekoThread*>();
    return *threads;
}

// Indexed by GuiDisplayId. The last value sizes the frames below: 72 * 16 * 3 = 3456 bytes for the
// front and 160 * 80 = 12800 for the back.
const GuiDisplayParameters kDisplays[GuiDisplayIdMax] = {
    {72, 16, 24, 72 * 16 * 3},
    {160, 80, 8, 160 * 80},
};

// Null until publish_records() allocates it.
TekoState* g_brightness;

} // namespace

Canvas& canvas() {
    // Created on first use and never destroyed, so a thread still running while the process exits
    // finds it alive.
    static auto* instance = new Canvas();
    return *instance;
}

void reset() {
    Canvas& c = canvas();
    std::lock_guard<std::mutex> lock(c.mutex);
    for(Drawing& drawing : c.drawings) {
        // The elements are clones made by canvas_show_elements_async(), so each must be cleared
        // before the vector drops it.
        for(CanvasElement& element : drawing.elements) canvas_element_clear(&element);
    }
    c.drawings.clear();
    c.draw_result = CanvasResultOk;
    c.draw_delay_ms = 100;
    c.deleted_app.clear();
    c.deleted_ids.clear();
    c.deleted_all = false;
    c.delete_result = CanvasResultOk;
    c.deletes = 0;
    // Takes g_app_mutex while the canvas mutex is held. Nothing here takes them in the opposite
    // order; keep it so, or two threads could block each other.
    set_running_app("");
}

void set_running_app(const std::string& app_id) {
    std::lock_guard<std::mutex> lock(g_app_mutex);
    g_app = app_id;
}

std::vector<uint8_t>& front_frame() {
    static auto* frame = new std::vector<uint8_t>(kDisplays[GuiDisplayIdFront].buffer_size);
    return *frame;
}

std::vector<uint8_t>& back_frame() {
    static auto* frame = new std::vector<uint8_t>(kDisplays[GuiDisplayIdBack].buffer_size);
    return *frame;
}

void publish_records() {
    // The canvas, GUI and brightness functions here ignore the service pointer they are given, so
    // one address can serve all three records.
    static int marker;
    teko_record_create(RECORD_CANVAS, &marker);
    teko_record_create(RECORD_GUI, &marker);
    teko_record_create(RECORD_BRIGHTNESS_CONTROL, &marker);
    teko_record_create(RECORD_UPDATER, updater_stand_in_alloc());
    g_brightness = teko_state_alloc(sizeof(BrightnessControlState));
}

} // namespace route_test

using route_test::canvas;

extern "C" {

// Returns before the callback runs, which is why the elements are cloned instead of keeping the
// caller's array.
void canvas_show_elements_async(CanvasSrv*, const char* app_id, size_t priority, const CanvasElementsArray_t* elements,
                                CanvasDrawCallback callback, void* callback_ctx) {
    route_test::Canvas& c = canvas();
    auto* completion = new route_test::Completion{callback, callback_ctx, CanvasResultOk, 0};
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        route_test::Drawing drawing{app_id, priority, {}};
        for(size_t i = 0; i < elements->size; i++) {
            drawing.elements.emplace_back();
            canvas_element_clone(&drawing.elements.back(), &elements->items[i]);
        }
        // The drawing is recorded even when draw_result is set to a failure, so a test can inspect
        // what was sent either way.
        c.drawings.push_back(std::move(drawing));
        completion->result = c.draw_result;
        completion->delay_ms = c.draw_delay_ms;
    }
    TekoThread* thread = teko_thread_alloc_ex(
        "CanvasStandIn", 2048,
        [](void* context) -> int32_t {
            auto* done = static_cast<route_test::Completion*>(context);
            // The callback comes from this thread with no canvas lock held, so it may itself call
            // the canvas functions. Even a delay of 0 goes through the thread.
            teko_delay_ms(done->delay_ms);
            done->callback(done->result, done->context);
            delete done;
            return 0;
        },
        completion);
    route_test::completers().push_back(thread);
    teko_thread_start(thread);
}

CanvasResult canvas_delete_elements(CanvasSrv*, const char* app_id, const char** element_ids) {
    route_test::Canvas& c = canvas();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.deletes++;
    // A null app_id is recorded as "*", and a null element_ids as deleted_all. A list ends with a
    // null pointer: {"a", "b", nullptr} leaves two ids and deleted_all false. The recorded
    // drawings are not touched.
    c.deleted_app = app_id ? app_id : "*";
    c.deleted_ids.clear();
    c.deleted_all = element_ids == nullptr;
    for(const char** id = element_ids; id && *id; id++) c.deleted_ids.push_back(*id);
    return c.delete_result;
}

void gui_lock(Gui*) {}

void gui_unlock(Gui*) {}

const uint8_t* gui_display_get_frame_buffer(Gui*, GuiDisplayId display) {
    // The pointer stays valid only as long as the test doesn't resize the frame's vector.
    return display == GuiDisplayIdFront ? route_test::front_frame().data() : route_test::back_frame().data();
}

const GuiDisplayParameters* gui_display_get_parameters(GuiDisplayId display) {
    return &route_test::kDisplays[display];
}

TekoState* brightness_control_get_state(const BrightnessControl*) {
    return route_test::g_brightness;
}

void brightness_control_set_auto_brightness(BrightnessControl*) {
    BrightnessControlState state = {};
    // The present state is read first so that switching to automatic keeps the last manual
    // setting.
    teko_state_get(route_test::g_brightness, &state);
    state.mode = BrightnessControlBrightnessModeAuto;
    teko_state_set(route_test::g_brightness, &state);
}

void brightness_control_set_manual_brightness(BrightnessControl*, uint8_t brightness) {
    BrightnessControlState state = {};
    teko_state_get(route_test::g_brightness, &state);
    state.mode = BrightnessControlBrightnessModeManual;
    state.brightness_setting = brightness;
    teko_state_set(route_test::g_brightness, &state);
}

// The board's power record is the storage board's own object; the battery it reports is a fixed one.
void power_get_info(Power*, PowerInfo* info) {
    *info = PowerInfo{};
    info->is_charging = true;
    info->charge = 64;
    info->voltage_battery = 3912.7f;
    info->current_battery = -120;
    info->voltage_usb = 5021.4f;
}

// The launcher the route families ask; the app routes stop it, which here only ends what it shows.
JsAppLauncherStatus js_app_launcher_start(const char* app_id, JsAppLauncherStartMode) {
    std::lock_guard<std::mutex> lock(route_test::g_app_mutex);
    route_test::g_app = app_id;
    return JsAppLauncherStatusOk;
}

JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode) {
    std::lock_guard<std::mutex> lock(route_test::g_app_mutex);
    // Must be read before the clear, as it decides whether there was an app to stop.
    const bool shown = !route_test::g_app.empty();
    route_test::g_app.clear();
    return shown ? JsAppLauncherStatusOk : JsAppLauncherStatusNotRunning;
}

JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id) {
    std::lock_guard<std::mutex> lock(route_test::g_app_mutex);
    // Written in both cases, so with no app running the caller gets an empty string and not its
    // old content.
    teko_string_set_str(app_id, route_test::g_app.c_str());
    return route_test::g_app.empty() ? JsAppLauncherStatusNotRunning : JsAppLauncherStatusOk;
}

} // extern "C"
