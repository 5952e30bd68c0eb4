// listen("input", handler): the app's one key listener, fed by a callback on the GUI's System layer through the
// app's input queue.
#include "js_runner_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <gui.h>
#include <input.h>

#define TAG "JsInput"

namespace {

constexpr uint32_t kInputQueueLength = 32;

struct Mapped {
    const char* key;
    const char* action;
    int delta; // 0: none
};

const char* const kActions[] = {"press", "release", "short", "long", "repeat"};

bool map_event(const InputEvent& event, Mapped* out) {
    switch(event.key) {
    case InputKeyUp:
    case InputKeyDown:
        if(event.type != InputTypePress) return false;
        *out = event.key == InputKeyUp ? Mapped{"encoder", "clockwise", 1} : Mapped{"encoder", "counterclockwise", -1};
        return true;
    case InputKeyOk:
    case InputKeyStart:
    case InputKeyBack:
        // A long Back stays with the launcher, which stops the app with it.
        if(event.key == InputKeyBack && event.type == InputTypeLong) return false;
        if(event.type > InputTypeRepeat) return false;
        *out = Mapped{event.key == InputKeyOk      ? "ok"
                      : event.key == InputKeyStart ? "start"
                                                   : "back",
                      kActions[event.type], 0};
        return true;
    default:
        return false;
    }
}

// GUI thread, GUI lock held: only copies the event.
bool key_callback(const InputEvent* event, void* context) {
    auto* app = static_cast<JsRunnerApp*>(context);
    Mapped mapped;
    if(!map_event(*event, &mapped)) return false;
    TekoStatus status = teko_message_queue_put(app->input.input_queue, event, 0);
    if(status == TekoStatusErrorTimeout || status == TekoStatusErrorResource) {
        TEKO_LOG_W(TAG, "Input event dropped");
    } else {
        teko_check(status == TekoStatusOk);
    }
    return true;
}

bool set_string(JSContext* cx, JS::HandleObject object, const char* name, const char* value) {
    JS::RootedString string(cx, JS_NewStringCopyZ(cx, value));
    return string && JS_DefineProperty(cx, object, name, string, JSPROP_ENUMERATE);
}

void input_ready(TekoEventLoopObject, void* context) {
    auto* app = static_cast<JsRunnerApp*>(context);
    InputEvent event;
    teko_check(teko_message_queue_get(app->input.input_queue, &event, 0) == TekoStatusOk);
    Mapped mapped;
    if(!app->input.listen_handler || !map_event(event, &mapped)) return;
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject object(cx, JS_NewPlainObject(cx));
    bool ok = object && set_string(cx, object, "key", mapped.key) && set_string(cx, object, "action", mapped.action) &&
              (!mapped.delta || JS_DefineProperty(cx, object, "delta", mapped.delta, JSPROP_ENUMERATE));
    if(ok) {
        JS::RootedValue handler(cx, *app->input.listen_handler);
        JS::RootedValueArray<1> argv(cx);
        argv[0].setObject(*object);
        JS::RootedValue ignored(cx);
        JsEngineRunScope run(app->engine);
        ok = JS_CallFunctionValue(cx, nullptr, handler, argv, &ignored);
    }
    if(!ok) {
        JsEngineStatus status;
        TekoString* text = js_util_take_exception_text(app, &status);
        TEKO_LOG_E(TAG, "%s: %s", "Exception", teko_string_get_cstr(text));
        teko_string_free(text);
        if(status != JsEngineStatusException) {
            if(status == JsEngineStatusOutOfMemory) app->finish_error = JsRunnerErrorOutOfMemory;
            js_runner_app_stop(app);
            js_runner_app_stop_if_done(app);
        }
    }
    js_run_jobs();
}

void unbind(JsRunnerApp* app) {
    if(!app->input.subscribed) return;
    delete app->input.listen_handler;
    app->input.listen_handler = nullptr;
    teko_event_loop_unsubscribe(app->event_loop, app->input.input_queue);
    gui_lock(app->input.gui);
    gui_layer_remove_input_callback(gui_get_layer(app->input.gui, GuiLayerIdSystem), key_callback);
    gui_unlock(app->input.gui);
    app->input.subscribed = false;
}

bool unlisten(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JsRunnerApp* app = js_runner_get_current_app();
    unbind(app);
    js_runner_app_stop_if_done(app);
    args.rval().setUndefined();
    return true;
}

bool listen(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JsRunnerApp* app = js_runner_get_current_app();
    const char* refusal = nullptr;
    if(args.length() < 2) {
        refusal = "At least 2 arguments required";
    } else if(!args[0].isString()) {
        refusal = "String argument required";
    } else if(!args[1].isObject() || !JS::IsCallable(&args[1].toObject())) {
        refusal = "Function argument required";
    }
    if(!refusal) {
        JS::RootedString type(cx, args[0].toString());
        bool is_input = false;
        if(!JS_StringEqualsAscii(cx, type, "input", &is_input)) return false;
        if(!is_input) {
            refusal = "Unknown event type";
        } else if(app->input.subscribed) {
            refusal = "Handler override is forbidden";
        }
    }
    if(refusal) {
        js_util_throw_type_error(cx, refusal);
        return false;
    }
    JSFunction* unbinder = JS_NewFunction(cx, unlisten, 0, 0, "unlisten");
    if(!unbinder) return false;
    args.rval().setObject(*JS_GetFunctionObject(unbinder));
    if(!app->input.gui) return true;
    app->input.listen_handler = new JS::PersistentRootedValue(cx, args[1]);
    gui_lock(app->input.gui);
    gui_layer_add_input_callback(gui_get_layer(app->input.gui, GuiLayerIdSystem), key_callback, app);
    gui_unlock(app->input.gui);
    app->input.subscribed = true;
    teko_event_loop_subscribe_message_queue(app->event_loop, app->input.input_queue, TekoEventLoopEventIn, input_ready,
                                            app);
    return true;
}

} // namespace

void js_runner_app_input_init(JsRunnerApp* app) {
    // A board without a GUI (the runner's own tests) runs programs without keys.
    app->input.gui = teko_record_exists(RECORD_GUI) ? static_cast<Gui*>(teko_record_open(RECORD_GUI)) : nullptr;
    app->input.subscribed = false;
    app->input.listen_handler = nullptr;
    app->input.input_queue = teko_message_queue_alloc(kInputQueueLength, sizeof(InputEvent));
}

void js_runner_app_input_abort(JsRunnerApp* app) {
    unbind(app);
}

void js_runner_app_input_deinit(JsRunnerApp* app) {
    unbind(app);
    teko_message_queue_free(app->input.input_queue);
    if(app->input.gui) teko_record_close(RECORD_GUI);
}

bool js_setup_input_methods(JsRunnerApp* app) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject global(cx, js_engine_get_global(app->engine));
    return js_util_define_method(cx, global, "listen", listen, 2);
}
