#pragma once

// The runner's inside, shared by its globals: the app record that lives on the app thread's stack.

#include "js_runner.h"

#include <core/event_flag.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/message_queue.h>
#include <core/mutex.h>
#include <core/state.h>
#include <core/thread.h>
#include <js_engine.h>

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#define JS_RUNNER_TAG "JsRunner"
#define JS_RUNNER_MAX_FILE_SIZE 256000u
/** Timers one app may hold at once. */
#define JS_RUNNER_MAX_TIMERS 256u

struct JsRunner {
    TekoEventLoop* event_loop;
    TekoPubSub* fatal_pubsub;
    /** Held while the current app is published or withdrawn, and while another thread stops it. */
    TekoMutex* app_lock;
};

/** The runner's object (the service's, or a test's). */
JsRunner* js_runner_alloc(void);
void js_runner_free(JsRunner* runner);

struct IntervalContext {
    bool once;
    TekoEventLoopTimer* timer;
    JS::PersistentRootedValue* callback;
    JsRunnerApp* app;
    uint32_t id;
};

struct JsRunnerExecutionHandle {
    JsRunnerContextHandle* context_handle;
    JsRunnerApp* app;
    JsRunnerEventCallback event_callback;
    void* event_callback_context;
    uint32_t run; /**< the run it follows */
};

struct Gui;

struct JsRunnerApp {
    const char* app_id;
    TekoThread* thread;
    size_t heap_size;
    JsEngine* engine;
    TekoString* root_path;
    TekoEventFlag* is_idle;
    TekoEventLoop* event_loop;
    TekoMessageQueue* command_queue;
    bool script_evaluation_done;
    std::atomic<uint8_t> should_terminate;
    std::atomic_flag is_execution_handle_taken;
    /** Held while an event is delivered and while join drops the handle, so no event reaches a joined handle. */
    TekoMutex* execution_handle_lock;
    JsRunnerExecutionHandle* execution_handle;
    /** Counts the runs; an Abort names its run, and one that comes after the next run began is dropped. */
    std::atomic<uint32_t> run;
    /** What ScriptFinished reports when the run ends (OutOfMemory after the engine ran out). */
    JsRunnerError finish_error;
    struct {
        JsRunnerConsoleOutCallback callback;
        void* callback_context;
    } console;
    struct {
        std::map<uint32_t, IntervalContext*> intervals;
        uint32_t last_id;
    } interval;
    struct {
        std::vector<JsFetch*> fetches;
    } fetch;
    struct {
        Gui* gui;
        bool subscribed;
        JS::PersistentRootedValue* listen_handler;
        TekoMessageQueue* input_queue;
    } input;
    struct {
        TekoState* settings; /**< the time settings' cell, null on a board without the time service */
        TekoStateSub* subscription;
    } zone;
    std::vector<std::pair<void (*)(void*), void*>> deferred;
};

/** Checks that the caller is the app's thread (fatal otherwise). */
void js_runner_check_app_thread(JsRunnerApp* app);
/** Stops the program from its own thread: no listener, no fetch, no timer is left. */
void js_runner_app_stop(JsRunnerApp* app);
/** Writes one console piece of the app. */
void js_runner_console_write(JsRunnerApp* app, JsRunnerConsoleSeverity severity, const char* text, size_t length,
                             JsRunnerConsoleSeparator separator);

// The engine's port (js_runner_port.cpp).
JsEnginePort js_runner_port(JsRunnerApp* app);
/** Opens "time", applies its zone and follows its changes on the app thread, until js_runner_port_zone_deinit. */
void js_runner_port_zone_init(JsRunnerApp* app);
/** Applies the zone now; a run calls it first, so that it starts in the zone set last. */
void js_runner_port_zone_refresh(JsRunnerApp* app);
void js_runner_port_zone_deinit(JsRunnerApp* app);

// Globals, in set-up order.
bool js_setup_console(JsRunnerApp* app);
bool js_setup_input_methods(JsRunnerApp* app);
bool js_setup_interval_methods(JsRunnerApp* app);
bool js_setup_stubs(JsRunnerApp* app);

void js_runner_app_input_init(JsRunnerApp* app);
void js_runner_app_input_abort(JsRunnerApp* app);
void js_runner_app_input_deinit(JsRunnerApp* app);
void js_runner_app_interval_init(JsRunnerApp* app);
void js_interval_abort(JsRunnerApp* app);
void js_runner_app_interval_deinit(JsRunnerApp* app);

// Binding utilities (js_util.cpp).
/** Defines an own method on `object`; a failure is the engine's (out of memory) and returns false. */
bool js_util_define_method(JSContext* cx, JS::HandleObject object, const char* name, JSNative native, unsigned nargs);
/** Any value's text (the engine's conversion); null when it has none. Free with free. */
char* js_util_value_to_text(JsRunnerApp* app, JS::HandleValue value, size_t* length);
/** Number conversion, accepted only for finite values strictly inside the 32-bit range, truncated. */
bool js_value_to_integer(JSContext* cx, JS::HandleValue value, int32_t* out);
/** The text of a failed call's exception: "aborted" for a stop, "out of memory", or the thrown value's text
 * ("Uncaught exception" without one). Clears the exception; `status` receives the engine's verdict. */
TekoString* js_util_take_exception_text(JsRunnerApp* app, JsEngineStatus* status);
void js_util_throw_type_error(JSContext* cx, const char* message);
