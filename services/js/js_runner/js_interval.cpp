// setTimeout, setInterval, clearTimeout and clearInterval over the app's event-loop timers. A timer keeps the
// app alive until it has fired (one-shot) or been cleared.
#include "js_runner_i.h"

#include <js/Conversions.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>

#include <cmath>
#include <cstdlib>

#define TAG "JsInterval"

namespace {

constexpr double kMinDelayMs = 10.0;
constexpr double kMaxDelayMs = 2147483647.0;

void cancel(JsRunnerApp* app, std::map<uint32_t, IntervalContext*>::iterator entry) {
    IntervalContext* interval = entry->second;
    delete interval->callback;
    teko_event_loop_timer_free(interval->timer);
    app->interval.intervals.erase(entry);
    delete interval;
}

void fired(void* context) {
    auto* fired_interval = static_cast<IntervalContext*>(context);
    JsRunnerApp* app = fired_interval->app;
    uint32_t id = fired_interval->id;
    auto entry = app->interval.intervals.find(id);
    if(entry == app->interval.intervals.end()) {
        TEKO_LOG_E(TAG, "Dead interval timer with id = %lu", (unsigned long)id);
        js_run_jobs();
        return;
    }
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedValue callback(cx, *entry->second->callback);
    JS::RootedValue ignored(cx);
    bool ok;
    {
        JsEngineRunScope run(app->engine);
        ok = JS_CallFunctionValue(cx, nullptr, callback, JS::HandleValueArray::empty(), &ignored);
    }
    if(!ok) {
        JsEngineStatus status;
        TekoString* text = js_util_take_exception_text(app, &status);
        if(status == JsEngineStatusException) {
            if(teko_string_equal_str(text, "Uncaught exception")) {
                js_runner_console_write(app, JsRunnerConsoleSeverityError, teko_string_get_cstr(text),
                                        teko_string_size(text), JsRunnerConsoleSeparatorNewline);
            } else {
                js_runner_console_write(app, JsRunnerConsoleSeverityError, "Uncaught:", 9,
                                        JsRunnerConsoleSeparatorSpace);
                js_runner_console_write(app, JsRunnerConsoleSeverityError, teko_string_get_cstr(text),
                                        teko_string_size(text), JsRunnerConsoleSeparatorNewline);
            }
        } else {
            // Stopped or out of memory: the program ends here.
            TEKO_LOG_E(JS_RUNNER_TAG, "Error running script: %s", teko_string_get_cstr(text));
            if(status == JsEngineStatusOutOfMemory) app->finish_error = JsRunnerErrorOutOfMemory;
            js_runner_app_stop(app);
        }
        teko_string_free(text);
    }
    js_run_jobs();
    entry = app->interval.intervals.find(id);
    if(entry != app->interval.intervals.end() && entry->second->once) {
        cancel(app, entry);
        js_runner_app_stop_if_done(app);
    } else if(app->should_terminate) {
        js_runner_app_stop_if_done(app);
    }
}

bool start_timer(JSContext* cx, unsigned argc, JS::Value* vp, bool once) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JsRunnerApp* app = js_runner_get_current_app();
    if(args.length() != 2) {
        JS_ReportErrorASCII(cx, "Wrong argument count");
        return false;
    }
    if(app->interval.intervals.size() >= JS_RUNNER_MAX_TIMERS) {
        JS_ReportErrorASCII(cx, "Too many timers");
        return false;
    }
    double delay = args[1].isNumber() ? args[1].toNumber() : 0.0;
    float single = float(delay);
    double clamped = std::isnan(single) || single < kMinDelayMs ? kMinDelayMs : double(single);
    if(clamped > kMaxDelayMs) clamped = kMaxDelayMs;
    uint32_t delay_ms = uint32_t(clamped);

    uint32_t id = app->interval.last_id++;
    auto* interval = new IntervalContext{once, nullptr, new JS::PersistentRootedValue(cx, args[0]), app, id};
    interval->timer = teko_event_loop_timer_alloc(
        app->event_loop, fired, once ? TekoEventLoopTimerTypeOnce : TekoEventLoopTimerTypePeriodic, interval);
    app->interval.intervals[id] = interval;
    teko_event_loop_timer_start(interval->timer, teko_ms_to_ticks(delay_ms));
    args.rval().setNumber(id);
    return true;
}

bool set_timeout(JSContext* cx, unsigned argc, JS::Value* vp) {
    return start_timer(cx, argc, vp, true);
}

bool set_interval(JSContext* cx, unsigned argc, JS::Value* vp) {
    return start_timer(cx, argc, vp, false);
}

bool clear_timer(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JsRunnerApp* app = js_runner_get_current_app();
    if(args.length() != 1) {
        JS_ReportErrorASCII(cx, "Wrong argument count");
        return false;
    }
    uint32_t id;
    if(!JS::ToUint32(cx, args[0], &id)) return false;
    auto entry = app->interval.intervals.find(id);
    if(entry == app->interval.intervals.end()) {
        TEKO_LOG_E(TAG, "Interval with ID %lu is not found", (unsigned long)id);
    } else {
        cancel(app, entry);
    }
    js_runner_app_stop_if_done(app);
    args.rval().setUndefined();
    return true;
}

} // namespace

void js_runner_app_interval_init(JsRunnerApp* app) {
    app->interval.last_id = 0;
}

void js_interval_abort(JsRunnerApp* app) {
    while(!app->interval.intervals.empty()) cancel(app, app->interval.intervals.begin());
}

void js_runner_app_interval_deinit(JsRunnerApp* app) {
    js_interval_abort(app);
}

bool js_setup_interval_methods(JsRunnerApp* app) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject global(cx, js_engine_get_global(app->engine));
    return js_util_define_method(cx, global, "setTimeout", set_timeout, 2) &&
           js_util_define_method(cx, global, "setInterval", set_interval, 2) &&
           js_util_define_method(cx, global, "clearTimeout", clear_timer, 1) &&
           js_util_define_method(cx, global, "clearInterval", clear_timer, 1);
}
