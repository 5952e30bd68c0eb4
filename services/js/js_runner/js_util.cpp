// Binding utilities shared by the globals. A failure inside the engine is reported to the caller, never a stop
// of the system: a script's exception or a lack of memory is the program's problem.
#include "js_runner_i.h"

#include <js/Conversions.h>

#include <cmath>
#include <cstdlib>

bool js_util_define_method(JSContext* cx, JS::HandleObject object, const char* name, JSNative native, unsigned nargs) {
    // An own data property, never an assignment through a setter the script may have put on the object.
    return JS_DefineFunction(cx, object, name, native, nargs, JSPROP_ENUMERATE) != nullptr;
}

char* js_util_value_to_text(JsRunnerApp* app, JS::HandleValue value, size_t* length) {
    return js_engine_value_to_text(app->engine, value, length);
}

bool js_value_to_integer(JSContext* cx, JS::HandleValue value, int32_t* out) {
    double number;
    if(!JS::ToNumber(cx, value, &number)) {
        JS_ClearPendingException(cx);
        return false;
    }
    if(!std::isfinite(number) || number <= -2147483648.0 || number >= 2147483647.0) return false;
    *out = int32_t(std::trunc(number));
    return true;
}

TekoString* js_util_take_exception_text(JsRunnerApp* app, JsEngineStatus* status) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedValue exception(cx);
    *status = js_engine_take_exception(app->engine, &exception);
    switch(*status) {
    case JsEngineStatusTerminated:
        return teko_string_alloc_set_str("aborted");
    case JsEngineStatusOutOfMemory:
        return teko_string_alloc_set_str("out of memory");
    default:
        break;
    }
    char* text = js_engine_value_to_text(app->engine, exception, nullptr);
    TekoString* result = teko_string_alloc_set_str(text ? text : "Uncaught exception");
    std::free(text);
    return result;
}

void js_util_throw_type_error(JSContext* cx, const char* message) {
    JS_ReportErrorASCII(cx, "%s", message);
    // The engine's report is an Error; apps test for TypeError, so the pending value is made one.
    JS::RootedValue pending(cx);
    if(!JS_GetPendingException(cx, &pending)) return;
    JS_ClearPendingException(cx);
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedValue constructor(cx);
    JS::RootedValueArray<1> argv(cx);
    JSString* text = JS_NewStringCopyZ(cx, message);
    if(!text || !JS_GetProperty(cx, global, "TypeError", &constructor)) return;
    argv[0].setString(text);
    JS::RootedObject error(cx);
    if(!JS::Construct(cx, constructor, argv, &error)) return;
    JS::RootedValue thrown(cx, JS::ObjectValue(*error));
    JS_SetPendingException(cx, thrown);
}
