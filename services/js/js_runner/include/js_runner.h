#pragma once

// The JavaScript runner "JsRunnerSrv": runs one JavaScript program at a time on an app thread of its own, with
// one engine context and one event loop. A caller creates an app context, runs a module file or a snippet on it,
// follows the run through an event callback, joins it and frees the context. The record "js_runner" names the
// runner and carries the hub on which an unusable engine is announced.

#include <core/pubsub.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_JS_RUNNER "js_runner"

/** Published as one byte. */
typedef enum : uint8_t {
    JsRunnerFatalGeneric = 0,
    JsRunnerFatalOutOfMemory = 1,
} JsRunnerFatal;

typedef enum : uint8_t {
    JsRunnerErrorNone = 0,
    JsRunnerErrorUnknown = 1,
    JsRunnerErrorFilesystem = 2,
    JsRunnerErrorOutOfMemory = 3,
    JsRunnerErrorParseException = 4,
    JsRunnerErrorInvalidAppId = 5,
    JsRunnerErrorResource = 6,
    JsRunnerErrorTimeout = 7,
} JsRunnerError;

typedef enum : uint8_t {
    JsRunnerEventTypeScriptStarted = 0,
    JsRunnerEventTypeScriptFinished = 1,
} JsRunnerEventType;

typedef struct {
    JsRunnerEventType type;
    JsRunnerError error;
} JsRunnerEvent;

typedef enum : uint8_t {
    JsRunnerConsoleSeverityLog = 0,
    JsRunnerConsoleSeverityInfo = 1,
    JsRunnerConsoleSeverityWarn = 2,
    JsRunnerConsoleSeverityError = 3,
} JsRunnerConsoleSeverity;

typedef enum : uint8_t {
    JsRunnerConsoleSeparatorNone = 0,
    JsRunnerConsoleSeparatorSpace = 1,
    JsRunnerConsoleSeparatorNewline = 2,
} JsRunnerConsoleSeparator;

/** One piece of console output (not terminated); the separator says what follows it. Called on the app thread. */
typedef void (*JsRunnerConsoleOutCallback)(JsRunnerConsoleSeverity severity, const char* text, size_t length,
                                           JsRunnerConsoleSeparator separator, void* context);
/** Called on the app thread. */
typedef void (*JsRunnerEventCallback)(const JsRunnerEvent* event, void* context);

typedef struct JsRunner JsRunner;
typedef struct JsRunnerApp JsRunnerApp;
typedef struct JsRunnerContextHandle JsRunnerContextHandle;
typedef struct JsRunnerExecutionHandle JsRunnerExecutionHandle;
/** A running fetch of the app (its bindings live with fetch). */
typedef struct JsFetch JsFetch;

typedef struct {
    JsRunnerError error;
    JsRunnerContextHandle* handle; /**< null on error */
} JsRunnerContextInitResult;

typedef struct {
    JsRunnerError error;
    JsRunnerExecutionHandle* handle; /**< null on error */
} JsRunnerRunResult;

/** The service body of the table row "JsRunnerSrv". */
int32_t js_runner_srv(void* context);

TekoPubSub* js_runner_get_fatal_pubsub(JsRunner* runner);
/** "OK", "Unknown error", "Failed to read script file", "Out of memory", "Parse exception", "Invalid App ID",
 * "Out of resources", "Timeout"; "Unknown" past them. */
const char* js_runner_get_error_message(JsRunnerError error);
/** 1 to 32 letters, digits, "_", "-" and "." (not first). */
bool js_runner_is_valid_app_id(const char* app_id);

// ---- for the creating thread (never the app thread) ----

/** Starts the app thread and its engine; returns once it is ready. InvalidAppId, or Resource while another app
 * thread exists. */
JsRunnerContextInitResult js_runner_context_alloc(JsRunner* runner, const char* app_id, size_t heap_size,
                                                  JsRunnerConsoleOutCallback console, void* console_context);
/** Runs a module file; returns once it has been read. Resource (a run not joined, or not idle), Filesystem. */
JsRunnerRunResult js_runner_run(JsRunnerContextHandle* handle, const char* path, JsRunnerEventCallback callback,
                                void* callback_context);
/** Runs a source text as a plain script; returns once it has been parsed. Resource, ParseException (the error
 * is on the console). */
JsRunnerRunResult js_runner_run_snippet(JsRunnerContextHandle* handle, const char* code, bool print_result,
                                        JsRunnerEventCallback callback, void* callback_context);
/** Waits for the app to be idle (`timeout` in ticks, TekoWaitForever): None frees the handle, Timeout keeps it. */
JsRunnerError js_runner_join(JsRunnerExecutionHandle* handle, uint32_t timeout);
/** Asks the program to stop; returns at once (join follows). */
void js_runner_abort(JsRunnerExecutionHandle* handle);
/** Asks the running program, if any, to stop. */
void js_runner_abort_all(JsRunner* runner);
/** Ends the app thread and frees the context; no execution handle may exist. */
void js_runner_context_free(JsRunnerContextHandle* handle);

// ---- for code on the app thread (bindings, the engine's port) ----

/** Runs the pending promise jobs; every binding that called into JavaScript from an event calls it afterwards. */
void js_run_jobs(void);
/** Ends the run when no background work is left. */
void js_runner_app_stop_if_done(JsRunnerApp* app);
/** The app of the calling app thread (fatal elsewhere). */
JsRunnerApp* js_runner_get_current_app(void);
const char* js_runner_app_get_id(JsRunnerApp* app);
/** Copies the folder of the running module file into `out`; false when none is set. */
bool js_runner_get_root_path(TekoString* out);
void js_runner_add_fetch_thread(JsRunnerApp* app, JsFetch* fetch);
void js_runner_del_fetch_thread(JsRunnerApp* app, JsFetch* fetch);
/** Runs once after the app's event loop has stopped, before the engine goes. */
void js_runner_defer(JsRunnerApp* app, void (*callback)(void* context), void* context);
void js_runner_cancel_defer(JsRunnerApp* app, void (*callback)(void* context), void* context);

/** The stand-in's object, for tests of the runner's users. */
JsRunner* js_runner_stand_in_alloc(void);

#ifdef __cplusplus
}
#endif
