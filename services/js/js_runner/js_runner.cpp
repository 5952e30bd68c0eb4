/*
 * Runs one JavaScript app at a time on a thread of its own, which owns the engine and an event
 * loop. Callers on other threads put commands in a queue; the loop hands each to its handler, and
 * a start command is answered once the script is accepted, before it runs. The end of a run is
 * told through the event callback and then the idle flag, which js_runner_join waits for. The
 * order is context alloc, run, join, further runs each with its join, then context free. Stops may
 * come from other threads, so they set an atomic flag and post an abort.
 */
#include "js_runner_i.h"
#include "js_web_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <storage.h>

#include <cstdlib>
#include <cstring>

namespace {

// The values index kHandlers, so the two must change together. Zero has no handler, which makes a
// command whose type was left unset fail the check in command_ready.
enum JsRunnerAppCommandType : uint8_t {
    JsRunnerAppCommandTypeInvalid = 0,
    JsRunnerAppCommandTypeAbort = 1,
    JsRunnerAppCommandTypeRunFile = 2,
    JsRunnerAppCommandTypeQuit = 3,
    JsRunnerAppCommandTypeRunSnippet = 4,
};

// The queue carries copies of this struct, but its pointers still lead to the poster's memory.
// They hold good until answer() is called, because the poster may return right after. Both lock
// and result are null for a command nobody waits on.
struct JsRunnerAppCommand {
    JsRunnerAppCommandType type;
    TekoEventFlag* lock;
    JsRunnerError* result;
    // The type tells which member is in use; a quit command carries nothing here.
    union {
        struct {
            uint32_t run;
        } abort;
        struct {
            const char* path;
            JsRunnerContextHandle* context_handle;
        } run_file;
        struct {
            const char* code;
            bool print_result;
            JsRunnerContextHandle* context_handle;
        } run_snippet;
    };
};

constexpr uint32_t kCommandCount = 4;
constexpr uint32_t kAppStackBytes = 8192;

// Carries the arguments from js_runner_context_alloc to the new thread, which frees the struct and
// app_id at its end. The out pointers lead to the allocating caller's stack, so they must not be
// touched once out_handle_lock is set.
struct AppThreadParams {
    JsRunner* instance;
    TekoString* app_id;
    size_t heap_size;
    JsRunnerConsoleOutCallback console_write_cb;
    void* console_write_context;
    TekoMessageQueue* command_queue;
    JsRunnerContextHandle** out_handle;
    JsRunnerError* out_error;
    TekoEventFlag* out_handle_lock;
};

// is_running is held from context alloc until the app thread's last step, which keeps a second app
// from starting. The app pointer is written under the runner's app_lock.
struct JsRunnerStaticContext {
    std::atomic_flag is_running = ATOMIC_FLAG_INIT;
    JsRunnerApp* app = nullptr;
};

JsRunnerStaticContext g_static;

} // namespace

// Made by the app thread and deleted by js_runner_context_free, or by the thread itself when
// start-up fails. The app it points to lives on that thread's stack and is gone once the thread
// has been joined.
struct JsRunnerContextHandle {
    JsRunner* instance;
    JsRunnerApp* app;
    TekoThread* thread;
    TekoMessageQueue* command_queue;
};

namespace {

// The result is written before the flag is set, since the waiting poster may return at once and
// take both variables with it.
void answer(const JsRunnerAppCommand& command, JsRunnerError error) {
    if(command.result) *command.result = error;
    if(command.lock) teko_event_flag_set(command.lock, 1);
}

// Blocks until a handler answers, so it must not be called on the app thread: that thread would
// wait for itself. Each handler of a command sent this way has to answer exactly once on every
// path, or the caller hangs or a freed flag is set.
JsRunnerError post(TekoMessageQueue* queue, JsRunnerAppCommand* command) {
    JsRunnerError result = JsRunnerErrorUnknown;
    command->lock = teko_event_flag_alloc();
    command->result = &result;
    teko_check(teko_message_queue_put(queue, command, TekoWaitForever) == TekoStatusOk);
    teko_event_flag_wait(command->lock, 1, TekoFlagWaitAny, TekoWaitForever);
    teko_event_flag_free(command->lock);
    return result;
}

void post_without_answer(TekoMessageQueue* queue, JsRunnerAppCommand command) {
    teko_check(teko_message_queue_put(queue, &command, TekoWaitForever) == TekoStatusOk);
}

void lock_handle(JsRunnerApp* app) {
    teko_check(teko_mutex_acquire(app->execution_handle_lock, TekoWaitForever) == TekoStatusOk);
}

void unlock_handle(JsRunnerApp* app) {
    teko_check(teko_mutex_release(app->execution_handle_lock) == TekoStatusOk);
}

// The callback runs on the app thread with the handle lock held, so js_runner_join cannot delete
// the handle in the middle of it. A callback that joins without a timeout would block for good,
// because the idle flag is set only after it returns.
void send_event(JsRunnerApp* app, JsRunnerEventType type, JsRunnerError error) {
    lock_handle(app);
    JsRunnerExecutionHandle* handle = app->execution_handle;
    if(handle && handle->event_callback) {
        JsRunnerEvent event{type, error};
        handle->event_callback(&event, handle->event_callback_context);
    }
    unlock_handle(app);
}

bool is_idle(JsRunnerApp* app) {
    return teko_event_flag_get(app->is_idle) & 1;
}

void set_idle(JsRunnerApp* app) {
    teko_event_flag_set(app->is_idle, 1);
}

// A failed step of a run ends it with the error (and the engine's out of memory wins over it).
void finish_now(JsRunnerApp* app, JsRunnerError error) {
    // The event has to go out before idle is set: a joiner woken by the flag clears and deletes
    // the execution handle, and the finished event would then find no callback.
    send_event(app, JsRunnerEventTypeScriptFinished, error);
    set_idle(app);
}

// For "/ext/app/main.js" the folder is "/ext/app"; a path without a slash gives an empty string.
// The caller frees the result.
TekoString* folder_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if(!slash) return teko_string_alloc_set_str("");
    TekoString* folder = teko_string_alloc_set_str(path);
    teko_string_left(folder, size_t(slash - path));
    return folder;
}

// Reads a whole module file of 1 to 256000 bytes into a new block, or null.
char* read_file(Storage* storage, const char* path, size_t* size) {
    File* file = storage_file_alloc(storage);
    char* buffer = nullptr;
    if(storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        uint64_t length = storage_file_size(file);
        if(length > 0 && length <= JS_RUNNER_MAX_FILE_SIZE) {
            buffer = static_cast<char*>(memmgr_try_alloc(size_t(length) + 1));
            // A short read counts as a failure, so a caller gets the whole file or null. The text
            // is not terminated, and the size means something only beside a non-null result.
            if(buffer && storage_file_read(file, buffer, size_t(length)) != length) {
                std::free(buffer);
                buffer = nullptr;
            }
            *size = size_t(length);
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    return buffer;
}

void log_exception(const char* message, TekoString* text) {
    TEKO_LOG_E(JS_RUNNER_TAG, "%s: %s", message, teko_string_get_cstr(text));
}

// Has two phases. Until the answer, a failure is returned to the caller of js_runner_run and no
// event is sent. After it, the caller has moved on and errors reach it through the finished event.
void run_file(JsRunnerApp* app, const JsRunnerAppCommand& command) {
    if(!is_idle(app)) {
        answer(command, JsRunnerErrorResource);
        return;
    }
    js_runner_port_zone_refresh(app);
    app->script_evaluation_done = false;
    app->finish_error = JsRunnerErrorNone;
    const char* path = command.run_file.path;
    Storage* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    // Set before compiling and linking so that js_runner_get_root_path works while the module is
    // loaded and evaluated. It is dropped when this handler ends, so later timer callbacks find
    // none.
    app->root_path = folder_of(path);
    size_t size = 0;
    char* source = read_file(storage, path, &size);
    teko_record_close(RECORD_STORAGE);
    if(!source) {
        answer(command, JsRunnerErrorFilesystem);
        teko_string_free(app->root_path);
        app->root_path = nullptr;
        return;
    }
    const char* slash = std::strrchr(path, '/');
    // Copied before the answer, because the path belongs to the caller and may be gone afterwards.
    // The module is named by its last part, "main.js" for "/ext/app/main.js".
    TekoString* name = teko_string_alloc_set_str(slash ? slash + 1 : path);

    // Must come before the answer: a caller that joins straight away would otherwise see the idle
    // flag from before this run and take the run as over.
    teko_event_flag_clear(app->is_idle, 1);
    answer(command, JsRunnerErrorNone);

    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject module(cx);
    JsEngineStatus status = js_engine_compile_module(app->engine, teko_string_get_cstr(name), source, size, &module);
    std::free(source);
    JsEngineStatus failed;
    if(status != JsEngineStatusOk) {
        TekoString* text = js_util_take_exception_text(app, &failed);
        // The text is used for the log only when the failure was not one of memory; the kind of
        // failure decides which error the finished event carries.
        if(failed == JsEngineStatusOutOfMemory) {
            TEKO_LOG_E(JS_RUNNER_TAG, "Error parsing script: possibly out of memory");
            finish_now(app, JsRunnerErrorOutOfMemory);
        } else {
            log_exception("Error parsing script", text);
            finish_now(app, JsRunnerErrorParseException);
        }
        teko_string_free(text);
    } else if((status = js_engine_link_module(app->engine, module)) != JsEngineStatusOk) {
        TekoString* text = js_util_take_exception_text(app, &failed);
        if(failed == JsEngineStatusOutOfMemory) {
            TEKO_LOG_E(JS_RUNNER_TAG, "Error linking modules: possibly out of memory");
            finish_now(app, JsRunnerErrorOutOfMemory);
        } else {
            log_exception("Error linking modules", text);
            finish_now(app, JsRunnerErrorParseException);
        }
        teko_string_free(text);
    } else {
        // Sent once the module has compiled and linked, so a script that fails earlier gives a
        // finished event with no started event before it.
        send_event(app, JsRunnerEventTypeScriptStarted, JsRunnerErrorNone);
        if(js_engine_evaluate_module(app->engine, module) != JsEngineStatusOk) {
            TekoString* text = js_util_take_exception_text(app, &failed);
            log_exception("Error running script", text);
            teko_string_free(text);
            // Any other exception is just logged and leaves finish_error at none, so the finished
            // event then carries no error.
            if(failed == JsEngineStatusOutOfMemory) app->finish_error = JsRunnerErrorOutOfMemory;
            js_runner_app_stop(app);
        }
        // Runs the promise jobs the evaluation left behind. After a failed evaluation the stop
        // above has set should_terminate, and this returns without running any.
        js_run_jobs();
        // Set after the jobs, so that a fetch ending during evaluation or in a job cannot finish
        // the run early through js_runner_app_stop_if_done.
        app->script_evaluation_done = true;
        js_runner_app_stop_if_done(app);
    }
    teko_string_free(name);
    teko_string_free(app->root_path);
    app->root_path = nullptr;
}

// Unlike a file, a snippet that fails to compile is reported on the console and in the answer,
// with no events, and the app stays idle. No root path is set for it.
void run_snippet(JsRunnerApp* app, const JsRunnerAppCommand& command) {
    if(!is_idle(app)) {
        answer(command, JsRunnerErrorResource);
        return;
    }
    js_runner_port_zone_refresh(app);
    app->script_evaluation_done = false;
    app->finish_error = JsRunnerErrorNone;
    JSContext* cx = js_engine_get_context(app->engine);
    const char* code = command.run_snippet.code;
    JS::RootedScript script(cx);
    JsEngineStatus failed;
    if(js_engine_compile_script(app->engine, "REPL", code, std::strlen(code), &script) != JsEngineStatusOk) {
        TekoString* text = js_util_take_exception_text(app, &failed);
        js_runner_console_write(app, JsRunnerConsoleSeverityError, teko_string_get_cstr(text), teko_string_size(text),
                                JsRunnerConsoleSeparatorNewline);
        teko_string_free(text);
        answer(command, failed == JsEngineStatusOutOfMemory ? JsRunnerErrorOutOfMemory : JsRunnerErrorParseException);
        return;
    }
    // Same order as in run_file: idle is cleared first, then the caller is released. The code text
    // is not used past this point.
    teko_event_flag_clear(app->is_idle, 1);
    answer(command, JsRunnerErrorNone);
    send_event(app, JsRunnerEventTypeScriptStarted, JsRunnerErrorNone);
    JS::RootedValue result(cx);
    if(js_engine_run_script(app->engine, script, &result) == JsEngineStatusOk) {
        // Read from this handler's own copy of the command, so it is still valid after the answer.
        if(command.run_snippet.print_result) {
            size_t length = 0;
            char* text = js_util_value_to_text(app, result, &length);
            if(text) {
                js_runner_console_write(app, JsRunnerConsoleSeverityLog, text, length, JsRunnerConsoleSeparatorNewline);
            } else {
                static const char kNoText[] = "Uncaught exception";
                js_runner_console_write(app, JsRunnerConsoleSeverityError, kNoText, sizeof(kNoText) - 1,
                                        JsRunnerConsoleSeparatorNewline);
            }
            // The text is null when the value could not be converted; free accepts that.
            std::free(text);
        }
    } else {
        TekoString* text = js_util_take_exception_text(app, &failed);
        js_runner_console_write(app, JsRunnerConsoleSeverityError, teko_string_get_cstr(text), teko_string_size(text),
                                JsRunnerConsoleSeparatorNewline);
        teko_string_free(text);
        if(failed == JsEngineStatusOutOfMemory) app->finish_error = JsRunnerErrorOutOfMemory;
        js_runner_app_stop(app);
    }
    js_run_jobs();
    app->script_evaluation_done = true;
    js_runner_app_stop_if_done(app);
}

// The loop reaches this once the running handler has returned, so it ends a script that is waiting
// for timers, input or fetches. A script still busy is reached sooner by should_terminate, which
// abort_app sets before posting and js_run_jobs checks.
void handle_abort(JsRunnerApp* app, const JsRunnerAppCommand& command) {
    // Sent for a run that has ended and been joined since: the caller's stop request was for that run only.
    if(command.abort.run != app->run.load()) return;
    js_runner_app_stop(app);
    // With fetches still registered this does nothing yet; the run ends when the last of them is
    // removed.
    js_runner_app_stop_if_done(app);
}

// Every run must have been joined by now, which js_runner_context_free checks before it posts the
// quit. Stopping the loop lets app_thread go on to its teardown.
void handle_quit(JsRunnerApp* app, const JsRunnerAppCommand&) {
    teko_check(is_idle(app));
    teko_event_loop_stop(app->event_loop);
}

using CommandHandler = void (*)(JsRunnerApp*, const JsRunnerAppCommand&);
// Indexed by JsRunnerAppCommandType, with null in the place of the invalid type.
const CommandHandler kHandlers[] = {nullptr, handle_abort, run_file, handle_quit, run_snippet};

// Takes one command per call without waiting: the loop calls this when the queue holds a message,
// and nothing else reads the queue.
void command_ready(TekoEventLoopObject, void* context) {
    auto* app = static_cast<JsRunnerApp*>(context);
    JsRunnerAppCommand command;
    teko_check(teko_message_queue_get(app->command_queue, &command, 0) == TekoStatusOk);
    teko_check(command.type < sizeof(kHandlers) / sizeof(kHandlers[0]) && kHandlers[command.type]);
    kHandlers[command.type](app, command);
}

// Other threads' stops read the current app under the runner's lock, so it never ends under them.
void set_current_app(JsRunner* runner, JsRunnerApp* app) {
    teko_check(teko_mutex_acquire(runner->app_lock, TekoWaitForever) == TekoStatusOk);
    g_static.app = app;
    teko_check(teko_mutex_release(runner->app_lock) == TekoStatusOk);
}

void publish_fatal(JsRunnerFatal fatal) {
    auto* runner = static_cast<JsRunner*>(teko_record_open(RECORD_JS_RUNNER));
    teko_pubsub_publish(runner->fatal_pubsub, &fatal);
    teko_record_close(RECORD_JS_RUNNER);
}

// The app object lives on this stack, so everything that points to it must be done before the
// thread returns. Start-up runs to the point where the caller is released, then the loop serves
// commands until quit, and both outcomes share the teardown below.
int32_t app_thread(void* context) {
    auto* params = static_cast<AppThreadParams*>(context);
    auto* handle =
        new JsRunnerContextHandle{params->instance, nullptr, teko_thread_get_current(), params->command_queue};

    JsRunnerApp app;
    // Borrowed from the parameters, so app_id is freed only after the teardown.
    app.app_id = teko_string_get_cstr(params->app_id);
    app.thread = teko_thread_get_current();
    app.heap_size = params->heap_size;
    app.engine = nullptr;
    app.root_path = nullptr;
    app.command_queue = params->command_queue;
    app.script_evaluation_done = false;
    app.should_terminate = 0;
    app.is_execution_handle_taken.clear();
    app.execution_handle_lock = teko_mutex_alloc(TekoMutexTypeNormal);
    app.execution_handle = nullptr;
    app.run = 0;
    app.finish_error = JsRunnerErrorNone;
    app.event_loop = teko_event_loop_alloc();
    app.is_idle = teko_event_flag_alloc();
    // The app starts idle, otherwise the first run would be refused as busy.
    teko_event_flag_set(app.is_idle, 1);
    app.console.callback = params->console_write_cb;
    app.console.callback_context = params->console_write_context;
    js_runner_app_interval_init(&app);
    js_runner_app_input_init(&app);
    teko_event_loop_subscribe_message_queue(app.event_loop, app.command_queue, TekoEventLoopEventIn, command_ready,
                                            &app);
    handle->app = &app;
    // From here js_runner_abort_all can find the app, even before the engine exists. Its abort
    // then carries run 0 and waits in the queue; if run 1 has started by the time it is handled,
    // the numbers differ and it is dropped.
    set_current_app(params->instance, &app);

    JsEngineConfig config{};
    config.heap_size = app.heap_size;
    config.port = js_runner_port(&app);
    JsEngineStatus status;
    js_runner_port_zone_init(&app);
    app.engine = js_engine_alloc(&config, &status);
    // The steps stop at the first failure. If the engine came up but a set-up step failed, status
    // still holds what the engine allocation left there, and the error below is chosen from it.
    bool ready = app.engine && js_setup_console(&app) && js_setup_input_methods(&app) &&
                 js_setup_interval_methods(&app) && js_setup_stubs(&app) && js_setup_local_storage(&app) &&
                 js_setup_url(&app) && js_setup_headers(&app) && js_setup_request(&app) && js_setup_response(&app);
    if(ready) {
        *params->out_handle = handle;
        *params->out_error = JsRunnerErrorNone;
        // The handle and error are written before this, and neither out pointer may be used
        // afterwards because the allocating function is free to return.
        teko_event_flag_set(params->out_handle_lock, 1);
        teko_event_loop_run(app.event_loop);
        // Whatever was deferred and not cancelled runs now, after the last command but while the
        // engine still exists.
        for(auto& [callback, callback_context] : app.deferred) callback(callback_context);
        app.deferred.clear();
    } else {
        // Only an engine that cannot start at all is the supervisor's business; the device stays up.
        TEKO_LOG_E(JS_RUNNER_TAG, "Engine unavailable (%d)", int(status));
        publish_fatal(status == JsEngineStatusOutOfMemory ? JsRunnerFatalOutOfMemory : JsRunnerFatalGeneric);
        // The caller gets a null handle and so will not free the context; it joins this thread and
        // frees the queue instead.
        delete handle;
        *params->out_handle = nullptr;
        *params->out_error = status == JsEngineStatusOutOfMemory ? JsRunnerErrorOutOfMemory : JsRunnerErrorUnknown;
        teko_event_flag_set(params->out_handle_lock, 1);
    }

    js_runner_port_zone_deinit(&app);
    js_runner_app_input_deinit(&app);
    js_runner_app_interval_deinit(&app);
    js_engine_free(app.engine);
    // The queue is only unsubscribed here. It is freed by the caller after joining this thread,
    // since other threads may still post to it.
    teko_event_loop_unsubscribe(app.event_loop, app.command_queue);
    teko_event_loop_free(app.event_loop);
    if(app.root_path) teko_string_free(app.root_path);
    // Removed fetches leave null slots, so a list of nulls is as good as an empty one. A fetch
    // still registered would outlive the app it refers to.
    teko_check(app.fetch.fetches.empty() || std::all_of(app.fetch.fetches.begin(), app.fetch.fetches.end(),
                                                        [](JsFetch* fetch) { return fetch == nullptr; }));
    teko_event_flag_free(app.is_idle);
    teko_mutex_free(app.execution_handle_lock);
    teko_check(app.deferred.empty());

    // Waits for a js_runner_abort_all in progress to release the lock, and hides the app from
    // later ones before this stack goes away.
    set_current_app(params->instance, nullptr);
    teko_string_free(params->app_id);
    delete params;
    // Comes last, because another thread may start the next app as soon as the flag is clear, and
    // that app writes g_static.app.
    g_static.is_running.clear(std::memory_order_release);
    return 0;
}

} // namespace

JsRunner* js_runner_alloc(void) {
    return new JsRunner{teko_event_loop_alloc(), teko_pubsub_alloc(), teko_mutex_alloc(TekoMutexTypeNormal)};
}

void js_runner_free(JsRunner* runner) {
    teko_mutex_free(runner->app_lock);
    teko_pubsub_free(runner->fatal_pubsub);
    teko_event_loop_free(runner->event_loop);
    delete runner;
}

extern "C" {

int32_t js_runner_srv(void*) {
    JsRunner* runner = js_runner_alloc();
    teko_record_create(RECORD_JS_RUNNER, runner);
    TEKO_LOG_I(JS_RUNNER_TAG, "Service starting...");
    js_engine_process_init();
    // The loop is entered again whenever it returns, so the service does not end.
    for(;;) teko_event_loop_run(runner->event_loop);
}

TekoPubSub* js_runner_get_fatal_pubsub(JsRunner* runner) {
    teko_check(runner);
    return runner->fatal_pubsub;
}

// The table is indexed by the error's value and must keep the enum's order; a value past its end
// gives "Unknown".
const char* js_runner_get_error_message(JsRunnerError error) {
    static const char* const kMessages[] = {"OK",
                                            "Unknown error",
                                            "Failed to read script file",
                                            "Out of memory",
                                            "Parse exception",
                                            "Invalid App ID",
                                            "Out of resources",
                                            "Timeout"};
    return error < sizeof(kMessages) / sizeof(kMessages[0]) ? kMessages[error] : "Unknown";
}

// Accepts 1 to 32 letters, digits, "_", "-" and dots, with no dot in front: "my.app-2" passes,
// ".app" and "a/b" do not. The id becomes part of the local storage file name, so a slash must
// stay refused.
bool js_runner_is_valid_app_id(const char* app_id) {
    if(!app_id) return false;
    size_t length = 0;
    for(; app_id[length]; length++) {
        if(length >= 32) return false;
        char c = app_id[length];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if(!plain && !(c == '.' && length > 0)) return false;
    }
    return length > 0;
}

JsRunnerContextInitResult js_runner_context_alloc(JsRunner* runner, const char* app_id, size_t heap_size,
                                                  JsRunnerConsoleOutCallback console, void* console_context) {
    if(!js_runner_is_valid_app_id(app_id)) return {JsRunnerErrorInvalidAppId, nullptr};
    // The app thread clears this flag itself at its end, on failed start-ups too, so no later path
    // here releases it.
    if(g_static.is_running.test_and_set()) return {JsRunnerErrorResource, nullptr};
    TekoMessageQueue* queue = teko_message_queue_alloc(kCommandCount, sizeof(JsRunnerAppCommand));
    JsRunnerContextHandle* handle = nullptr;
    JsRunnerError error = JsRunnerErrorUnknown;
    auto* params = new AppThreadParams{runner,
                                       teko_string_alloc_set_str(app_id),
                                       heap_size,
                                       console,
                                       console_context,
                                       queue,
                                       &handle,
                                       &error,
                                       teko_event_flag_alloc()};
    // Kept in a local because the thread deletes the parameters when start-up fails, possibly
    // before the wait below returns.
    TekoEventFlag* lock = params->out_handle_lock;
    TekoThread* thread = teko_thread_alloc_ex(app_id, kAppStackBytes, app_thread, params);
    teko_thread_start(thread);
    teko_event_flag_wait(lock, 1, TekoFlagWaitAny, TekoWaitForever);
    teko_event_flag_free(lock);
    if(!handle) {
        teko_thread_join(thread);
        teko_thread_free(thread);
        teko_message_queue_free(queue);
        return {error, nullptr};
    }
    return {JsRunnerErrorNone, handle};
}

// One execution exists at a time: the taken flag stays set from here until js_runner_join, even if
// the script has long finished. On success the caller owns the returned execution and has to join
// it to release it.
static JsRunnerRunResult start_run(JsRunnerContextHandle* handle, JsRunnerAppCommand* command,
                                   JsRunnerEventCallback callback, void* callback_context) {
    JsRunnerApp* app = handle->app;
    if(app->is_execution_handle_taken.test_and_set()) return {JsRunnerErrorResource, nullptr};
    auto* execution = new JsRunnerExecutionHandle{handle, app, callback, callback_context, 0};
    lock_handle(app);
    // A new number per run lets handle_abort tell a late abort apart. If run 1 was stopped and
    // joined while its abort was still queued, run 2 sees 1 against 2 and goes on undisturbed.
    execution->run = app->run.fetch_add(1) + 1;
    app->should_terminate = 0;
    // Stored before the command is posted, so that the started event already finds its callback.
    app->execution_handle = execution;
    unlock_handle(app);
    JsRunnerError error = post(handle->command_queue, command);
    // A refused start leaves nothing to join, so everything taken above is given back here.
    if(error != JsRunnerErrorNone) {
        lock_handle(app);
        app->execution_handle = nullptr;
        unlock_handle(app);
        delete execution;
        app->is_execution_handle_taken.clear();
        return {error, nullptr};
    }
    return {JsRunnerErrorNone, execution};
}

JsRunnerRunResult js_runner_run(JsRunnerContextHandle* handle, const char* path, JsRunnerEventCallback callback,
                                void* callback_context) {
    TEKO_LOG_I(JS_RUNNER_TAG, "Running script: %s", path);
    JsRunnerAppCommand command{};
    command.type = JsRunnerAppCommandTypeRunFile;
    // Borrowed, not copied; it has to live until this call returns, by which time the handler has
    // answered.
    command.run_file.path = path;
    command.run_file.context_handle = handle;
    return start_run(handle, &command, callback, callback_context);
}

JsRunnerRunResult js_runner_run_snippet(JsRunnerContextHandle* handle, const char* code, bool print_result,
                                        JsRunnerEventCallback callback, void* callback_context) {
    JsRunnerAppCommand command{};
    command.type = JsRunnerAppCommandTypeRunSnippet;
    command.run_snippet.code = code;
    command.run_snippet.print_result = print_result;
    command.run_snippet.context_handle = handle;
    return start_run(handle, &command, callback, callback_context);
}

// Waits for the end of the run and then deletes the handle, which must not be used again. On a
// timeout nothing is released, so the caller may abort and join once more.
JsRunnerError js_runner_join(JsRunnerExecutionHandle* handle, uint32_t timeout) {
    JsRunnerApp* app = handle->app;
    // The flag is left set, because the next run's idle check and the quit handler rely on it.
    uint32_t flags = teko_event_flag_wait(app->is_idle, 1, TekoFlagWaitAny | TekoFlagNoClear, timeout);
    if(flags == TekoFlagErrorTimeout) return JsRunnerErrorTimeout;
    teko_check(!(flags & TekoFlagError));
    lock_handle(app);
    app->execution_handle = nullptr;
    unlock_handle(app);
    delete handle;
    // Cleared last, so a new start cannot store its own execution before the old one is out of the
    // app.
    app->is_execution_handle_taken.clear();
    return JsRunnerErrorNone;
}

// The exchange lets one caller per run through, so repeated stops do not fill the four-place
// queue. The flag stays set until start_run clears it for the next run.
static void abort_app(JsRunnerApp* app, TekoMessageQueue* queue, uint32_t run) {
    uint8_t expected = 0;
    if(!app->should_terminate.compare_exchange_strong(expected, 1)) return;
    JsRunnerAppCommand command{};
    command.type = JsRunnerAppCommandTypeAbort;
    command.abort.run = run;
    post_without_answer(queue, command);
}

// Returns without waiting for the script to end; the handle still has to be joined.
void js_runner_abort(JsRunnerExecutionHandle* handle) {
    teko_check(handle && handle->context_handle);
    abort_app(handle->app, handle->context_handle->command_queue, handle->run);
}

// The lock is held through the post, which keeps the app thread from getting past set_current_app
// and ending while its app is in use.
void js_runner_abort_all(JsRunner* runner) {
    teko_check(teko_mutex_acquire(runner->app_lock, TekoWaitForever) == TekoStatusOk);
    JsRunnerApp* app = g_static.app;
    if(app) abort_app(app, app->command_queue, app->run.load());
    teko_check(teko_mutex_release(runner->app_lock) == TekoStatusOk);
}

void js_runner_context_free(JsRunnerContextHandle* handle) {
    // Checks that the last run was joined and, by leaving the flag set, refuses any start that
    // comes after.
    teko_check(!handle->app->is_execution_handle_taken.test_and_set());
    JsRunnerAppCommand quit{};
    quit.type = JsRunnerAppCommandTypeQuit;
    post_without_answer(handle->command_queue, quit);
    teko_thread_join(handle->thread);
    teko_thread_free(handle->thread);
    // Safe to free only now: the thread unsubscribes from the queue during its teardown, so it has
    // to be joined first.
    teko_message_queue_free(handle->command_queue);
    delete handle;
}

// Runs pending jobs until the engine reports success or the app is told to terminate. An ordinary
// exception in a job is dropped and the loop goes round again; any other failure leaves the
// remaining jobs unrun.
void js_run_jobs(void) {
    JsRunnerApp* app = js_runner_get_current_app();
    for(;;) {
        if(app->should_terminate) return;
        JsEngineStatus status = js_engine_run_jobs(app->engine);
        if(status == JsEngineStatusOk) return;
        TEKO_LOG_E(JS_RUNNER_TAG, "Exception when running jobs");
        JsEngineStatus failed;
        // The text is thrown away, but the call also reports the kind of failure, which decides
        // whether to go on.
        TekoString* text = js_util_take_exception_text(app, &failed);
        teko_string_free(text);
        if(failed != JsEngineStatusException) {
            TEKO_LOG_E(JS_RUNNER_TAG, "Must terminate");
            if(failed == JsEngineStatusOutOfMemory) {
                app->finish_error = JsRunnerErrorOutOfMemory;
                js_runner_app_stop(app);
            }
            return;
        }
    }
}

// Ends the run once nothing can call back into the script: evaluation is over, and no timers,
// input subscription or fetches are left. It is called wherever one of these may have been the
// last, and returns quietly while others remain.
void js_runner_app_stop_if_done(JsRunnerApp* app) {
    js_runner_check_app_thread(app);
    if(!app->script_evaluation_done || !app->interval.intervals.empty() || app->input.subscribed) return;
    for(JsFetch* fetch : app->fetch.fetches) {
        if(fetch) return;
    }
    JsRunnerError error = app->finish_error;
    app->finish_error = JsRunnerErrorNone;
    finish_now(app, error);
}

// For the app thread alone, which is also the one that writes the pointer, so no lock is taken to
// read it.
JsRunnerApp* js_runner_get_current_app(void) {
    JsRunnerApp* app = g_static.app;
    teko_check(app);
    js_runner_check_app_thread(app);
    return app;
}

const char* js_runner_app_get_id(JsRunnerApp* app) {
    return app->app_id;
}

// Gives a copy of the running file's folder, and false for snippets or once run_file has returned.
bool js_runner_get_root_path(TekoString* out) {
    JsRunnerApp* app = js_runner_get_current_app();
    if(!app->root_path) return false;
    teko_string_set(out, app->root_path);
    return true;
}

// Takes the first empty slot before growing the list: adding C to [A, null, B] gives [A, C, B].
void js_runner_add_fetch_thread(JsRunnerApp* app, JsFetch* fetch) {
    js_runner_check_app_thread(app);
    for(JsFetch*& slot : app->fetch.fetches) {
        if(!slot) {
            slot = fetch;
            return;
        }
    }
    app->fetch.fetches.push_back(fetch);
}

void js_runner_del_fetch_thread(JsRunnerApp* app, JsFetch* fetch) {
    js_runner_check_app_thread(app);
    auto found = std::find(app->fetch.fetches.begin(), app->fetch.fetches.end(), fetch);
    teko_check(found != app->fetch.fetches.end());
    *found = nullptr;
    // This may have been what the run was waiting for, so it can send the finished event before
    // returning.
    js_runner_app_stop_if_done(app);
}

// The callback runs once, on the app thread, when the context is shut down, unless
// js_runner_cancel_defer removes it first.
void js_runner_defer(JsRunnerApp* app, void (*callback)(void* context), void* context) {
    js_runner_check_app_thread(app);
    app->deferred.emplace_back(callback, context);
}

void js_runner_cancel_defer(JsRunnerApp* app, void (*callback)(void* context), void* context) {
    js_runner_check_app_thread(app);
    // Callback and context must both match; with equal pairs the first is removed, and the others
    // stay.
    auto found = std::find(app->deferred.begin(), app->deferred.end(), std::make_pair(callback, context));
    teko_assert(found != app->deferred.end());
    app->deferred.erase(found);
}

} // extern "C"

// Timers, fetches and deferred callbacks have no lock of their own, so the functions that change
// them check here that they are on the app thread.
void js_runner_check_app_thread(JsRunnerApp* app) {
    teko_assert(teko_thread_get_current() == app->thread);
}

// Marks the app as terminating and aborts input and timers, but does not finish the run. Callers
// follow it with js_runner_app_stop_if_done, directly or at the end of the handler, to send the
// event and set idle.
void js_runner_app_stop(JsRunnerApp* app) {
    js_runner_check_app_thread(app);
    app->should_terminate = 1;
    js_runner_app_input_abort(app);
    js_interval_abort(app);
}

// The callback is called on the current thread before this returns. The length is passed along
// with the text, and without a callback the output is dropped.
void js_runner_console_write(JsRunnerApp* app, JsRunnerConsoleSeverity severity, const char* text, size_t length,
                             JsRunnerConsoleSeparator separator) {
    if(app->console.callback) app->console.callback(severity, text, length, separator, app->console.callback_context);
}
