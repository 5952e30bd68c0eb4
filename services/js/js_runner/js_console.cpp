// console.log, info, warn and error: each argument's text is one piece for the app's console sink.
#include "js_runner_i.h"

#include <cstdlib>

namespace {

template <JsRunnerConsoleSeverity severity> bool console_write(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JsRunnerApp* app = js_runner_get_current_app();
    for(unsigned i = 0; i < args.length(); i++) {
        size_t length = 0;
        char* text = js_util_value_to_text(app, args[i], &length);
        if(!text) {
            // A symbol converts only explicitly; the piece then says what it is.
            if(JS_IsExceptionPending(cx)) return false;
        }
        static const char kSymbol[] = "Symbol()";
        const char* piece = text ? text : kSymbol;
        js_runner_console_write(app, severity, piece, text ? length : sizeof(kSymbol) - 1,
                                i + 1 < args.length() ? JsRunnerConsoleSeparatorSpace
                                                      : JsRunnerConsoleSeparatorNewline);
        std::free(text);
    }
    args.rval().setUndefined();
    return true;
}

} // namespace

bool js_setup_console(JsRunnerApp* app) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject global(cx, js_engine_get_global(app->engine));
    JS::RootedObject console(cx, JS_NewPlainObject(cx));
    return console && js_util_define_method(cx, console, "log", console_write<JsRunnerConsoleSeverityLog>, 0) &&
           js_util_define_method(cx, console, "info", console_write<JsRunnerConsoleSeverityInfo>, 0) &&
           js_util_define_method(cx, console, "warn", console_write<JsRunnerConsoleSeverityWarn>, 0) &&
           js_util_define_method(cx, console, "error", console_write<JsRunnerConsoleSeverityError>, 0) &&
           JS_DefineProperty(cx, global, "console", console, 0);
}
