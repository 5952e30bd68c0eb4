// What the engine layer asks of the system for an app: module sources from the card, inside the folder of the
// module file being run; the device's clock and zone; the stop request; rejections nobody handled.
#include "js_runner_i.h"

#include <core/log.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <js_path.h>
#include <storage.h>
#include <time_service.h>

#include <cstdlib>

#define TAG "JSGlue"

namespace {

char* read_module(void*, const char* module_path, size_t* size) {
    TekoString* root = teko_string_alloc();
    char* source = nullptr;
    if(!js_runner_get_root_path(root)) {
        teko_string_free(root);
        return nullptr;
    }
    char* path = js_path_in_root(teko_string_get_cstr(root), module_path);
    if(!path) {
        TEKO_LOG_E(TAG, "Cannot open file %s: outside %s", module_path, teko_string_get_cstr(root));
        teko_string_free(root);
        return nullptr;
    }
    teko_string_free(root);
    Storage* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_E(TAG, "Cannot open file %s", path);
    } else {
        uint64_t length = storage_file_size(file);
        if(length == 0) {
            TEKO_LOG_E(TAG, "File is empty %s", path);
        } else if(length > JS_RUNNER_MAX_FILE_SIZE) {
            TEKO_LOG_E(TAG, "File is too large %s", path);
        } else {
            source = static_cast<char*>(memmgr_try_alloc(size_t(length)));
            if(source && storage_file_read(file, source, size_t(length)) != length) {
                TEKO_LOG_E(TAG, "Error reading file %s", path);
                std::free(source);
                source = nullptr;
            }
            *size = size_t(length);
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    std::free(path);
    return source;
}

bool should_terminate(void* context) {
    return static_cast<JsRunnerApp*>(context)->should_terminate.load() != 0;
}

double now_ms(void*) {
    return double(time_get_timestamp_ms());
}

void report_rejection(void* context, const char* text, size_t length) {
    auto* app = static_cast<JsRunnerApp*>(context);
    static const char kPrefix[] = "Uncaught (in promise)";
    js_runner_console_write(app, JsRunnerConsoleSeverityError, kPrefix, sizeof(kPrefix) - 1,
                            JsRunnerConsoleSeparatorSpace);
    js_runner_console_write(app, JsRunnerConsoleSeverityError, text, length, JsRunnerConsoleSeparatorNewline);
}

constexpr uint32_t kZoneChanged = 1u << 0;

void apply_zone(const TimeSettings& settings) {
    js_engine_set_time_zone(settings.timezone.tz_id ? settings.timezone.tz_id : "UTC");
}

// The time service's thread: the app thread reads the new zone at its next turn.
void zone_changed(const void*, void* context) {
    teko_event_loop_set_custom_event(static_cast<JsRunnerApp*>(context)->event_loop, kZoneChanged);
}

void zone_event(uint32_t events, void* context) {
    if(events & kZoneChanged) js_runner_port_zone_refresh(static_cast<JsRunnerApp*>(context));
}

} // namespace

JsEnginePort js_runner_port(JsRunnerApp* app) {
    JsEnginePort port{};
    port.read_module = read_module;
    port.should_terminate = should_terminate;
    port.now_ms = now_ms;
    port.report_rejection = report_rejection;
    port.context = app;
    return port;
}

void js_runner_port_zone_init(JsRunnerApp* app) {
    app->zone.settings = nullptr;
    app->zone.subscription = nullptr;
    // A board without the time service (the runner's own tests) keeps the engine's UTC.
    if(!teko_record_exists(RECORD_TIME)) return;
    app->zone.settings = time_get_settings_state(static_cast<Time*>(teko_record_open(RECORD_TIME)));
    TimeSettings settings;
    teko_event_loop_set_custom_event_callback(app->event_loop, zone_event, app);
    app->zone.subscription = teko_state_get_subscribe(app->zone.settings, &settings, zone_changed, app);
    apply_zone(settings);
}

void js_runner_port_zone_refresh(JsRunnerApp* app) {
    if(!app->zone.settings) return;
    TimeSettings settings;
    teko_state_get(app->zone.settings, &settings);
    apply_zone(settings);
}

void js_runner_port_zone_deinit(JsRunnerApp* app) {
    if(!app->zone.settings) return;
    teko_state_unsubscribe(app->zone.subscription);
    teko_record_close(RECORD_TIME);
    app->zone.settings = nullptr;
    app->zone.subscription = nullptr;
}
