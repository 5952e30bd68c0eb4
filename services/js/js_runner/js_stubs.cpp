// AbortController, DOMException and FormData: classes that construct empty objects, for code written for browsers.
#include "js_runner_i.h"

namespace {

const JSClass kStubClass = {"Object", 0, nullptr, nullptr, nullptr, nullptr};

bool stub_constructor(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if(!args.isConstructing()) {
        js_util_throw_type_error(cx, "Class constructor cannot be invoked without 'new'");
        return false;
    }
    JS::RootedObject object(cx, JS_NewObjectForConstructor(cx, &kStubClass, args));
    if(!object) return false;
    args.rval().setObject(*object);
    return true;
}

} // namespace

bool js_setup_stubs(JsRunnerApp* app) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject global(cx, js_engine_get_global(app->engine));
    for(const char* name : {"AbortController", "DOMException", "FormData"}) {
        JSFunction* function = JS_NewFunction(cx, stub_constructor, 0, JSFUN_CONSTRUCTOR, name);
        if(!function) return false;
        JS::RootedObject constructor(cx, JS_GetFunctionObject(function));
        JS::RootedObject prototype(cx, JS_NewPlainObject(cx));
        if(!prototype || !JS_DefineProperty(cx, constructor, "prototype", prototype, JSPROP_PERMANENT) ||
           !JS_DefineProperty(cx, prototype, "constructor", constructor, 0) ||
           !JS_DefineProperty(cx, global, name, constructor, 0)) {
            return false;
        }
    }
    return true;
}
