#pragma once

// The engine layer over SpiderMonkey: one engine context per app, created and used only on the app's thread.
// The layer owns what the engine needs of the system (its heap and budget, stops and check points, module
// loading, the promise job queue, the clock and the time zone, unhandled rejections) and leaves files, console
// and app state to its creator through a port. Bindings use the engine's own API on the context it returns.

#include <jsapi.h>

#include <stddef.h>
#include <stdint.h>

typedef struct JsEngine JsEngine;

typedef enum {
    JsEngineStatusOk = 0,
    /** A JavaScript exception is pending; take it with js_engine_take_exception. */
    JsEngineStatusException = 1,
    /** The program was stopped (a stop request, or its memory ran out): nothing of it runs on. */
    JsEngineStatusTerminated = 2,
    JsEngineStatusOutOfMemory = 3,
    /** The engine cannot be used (creation failed); only the process's end repairs it. */
    JsEngineStatusFatal = 4,
} JsEngineStatus;

typedef struct {
    /** The source of the module at `path` (a path relative to the running module's folder, normalised), or null
     * when there is none; released with free. */
    char* (*read_module)(void* context, const char* path, size_t* size);
    /** True once the program is to stop: running code ends at its next check point, a parse is refused. */
    bool (*should_terminate)(void* context);
    /** Milliseconds since 1970 (UTC) of the device's clock, which `Date` shows. */
    double (*now_ms)(void* context);
    /** A promise rejected with nobody to handle it once the jobs ran out; `text` is the reason's text. */
    void (*report_rejection)(void* context, const char* text, size_t length);
    void* context;
} JsEnginePort;

typedef struct {
    size_t heap_size; /**< bytes the program may take beyond what the context itself takes */
    JsEnginePort port;
} JsEngineConfig;

typedef struct {
    size_t base; /**< bytes of the engine heap the context took when it was created */
    size_t heap_size;
    size_t used; /**< bytes of the engine heap the context holds now */
    size_t peak;
    uint32_t gc_bytes; /**< bytes of the collected heap */
    uint32_t gc_max_bytes;
} JsEngineFigures;

/** Starts the engine for the process (once; any later call does nothing). Any thread. */
void js_engine_process_init(void);

/** A context on the calling thread with its global object, or null with the reason in `status`. */
JsEngine* js_engine_alloc(const JsEngineConfig* config, JsEngineStatus* status);
void js_engine_free(JsEngine* engine);

JSContext* js_engine_get_context(JsEngine* engine);
JSObject* js_engine_get_global(JsEngine* engine);
JsEngineFigures js_engine_get_figures(JsEngine* engine);
/** Figures of the live context, or false when none exists. Any thread. */
bool js_engine_get_current_figures(JsEngineFigures* figures);

/** Marks calls into JavaScript: while one runs, the engine passes a check point every millisecond. */
class JsEngineRunScope {
  public:
    explicit JsEngineRunScope(JsEngine* engine);
    ~JsEngineRunScope();
    JsEngineRunScope(const JsEngineRunScope&) = delete;
    JsEngineRunScope& operator=(const JsEngineRunScope&) = delete;

  private:
    JsEngine* engine_;
};

/**
 * Compiles `source` as a module named `name` (also its path for its own imports). A stop request before or after
 * the parse gives the SyntaxError "Interrupted".
 */
JsEngineStatus js_engine_compile_module(JsEngine* engine, const char* name, const char* source, size_t length,
                                        JS::MutableHandleObject module);
/** Links the module and its imports, read through the port (SyntaxError "Module file not found" when missing). */
JsEngineStatus js_engine_link_module(JsEngine* engine, JS::HandleObject module);
JsEngineStatus js_engine_evaluate_module(JsEngine* engine, JS::HandleObject module);

/** Compiles `source` as a plain script (not strict), with the stop checks of js_engine_compile_module. */
JsEngineStatus js_engine_compile_script(JsEngine* engine, const char* name, const char* source, size_t length,
                                        JS::MutableHandle<JSScript*> script);
JsEngineStatus js_engine_run_script(JsEngine* engine, JS::Handle<JSScript*> script, JS::MutableHandleValue result);

/** Runs promise jobs until none is left or one fails; the failed one's successors stay queued. */
JsEngineStatus js_engine_run_jobs(JsEngine* engine);
bool js_engine_has_jobs(JsEngine* engine);

/**
 * The status of a call that failed: Exception with the thrown value in `value`, Terminated when the program was
 * stopped, OutOfMemory when its memory ran out. Clears the pending exception.
 */
JsEngineStatus js_engine_take_exception(JsEngine* engine, JS::MutableHandleValue value);

/** The value's text (the engine's string conversion) in a new block (free it with free), or null when it has
 * none (a symbol). `length` may be null. */
char* js_engine_value_to_text(JsEngine* engine, JS::HandleValue value, size_t* length);

/** Sets the zone that `Date` shows (a tz database name such as "Asia/Kolkata"). Any thread. */
void js_engine_set_time_zone(const char* zone);
