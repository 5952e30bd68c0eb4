// The web classes: URL over the URL parser, Headers over a header list (with its iterators), Request as a carrier
// of request options and Response as the object a fetch fills.
#include "js_web_i.h"

#include <http/http_headers.h>
#include <toolbox/url.h>

#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/CharacterEncoding.h>
#include <js/Conversions.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>

#include <cstdlib>
#include <string>

namespace {

// --- shared checks

bool constructing(JSContext* cx, const JS::CallArgs& args) {
    if(args.isConstructing()) return true;
    js_util_throw_type_error(cx, "Class constructor cannot be invoked without 'new'");
    return false;
}

bool enough_arguments(JSContext* cx, const JS::CallArgs& args, unsigned needed) {
    if(args.length() >= needed) return true;
    js_util_throw_type_error(cx, needed == 1 ? "At least 1 arguments required" : "At least 2 arguments required");
    return false;
}

/** The native data of `this` when it is an instance of `clasp` made by its constructor; else the TypeError. */
template <typename T> T* native_of(JSContext* cx, const JS::CallArgs& args, const JSClass* clasp) {
    if(args.thisv().isObject() && JS::GetClass(&args.thisv().toObject()) == clasp) {
        // The prototype is of the class too, but holds nothing.
        if(T* native = JS::GetMaybePtrFromReservedSlot<T>(&args.thisv().toObject(), 0)) return native;
    }
    js_util_throw_type_error(cx, "Invalid \"this\" value");
    return nullptr;
}

bool value_text(JSContext* cx, JS::HandleValue value, std::string* out) {
    if(!js_web_value_to_text(cx, value, out)) {
        if(!JS_IsExceptionPending(cx)) js_util_throw_type_error(cx, "Cannot convert a Symbol value to a string");
        return false;
    }
    return true;
}

bool new_text(JSContext* cx, const char* text, size_t length, JS::MutableHandleValue out) {
    JSString* string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text, length));
    if(!string) return false;
    out.setString(string);
    return true;
}

bool init_class(JsRunnerApp* app, const JSClass* clasp, JSNative constructor, unsigned nargs,
                const JSPropertySpec* properties, const JSFunctionSpec* methods) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject global(cx, js_engine_get_global(app->engine));
    JS::RootedObject object_prototype(cx, JS::GetRealmObjectPrototype(cx));
    return object_prototype && JS_InitClass(cx, global, object_prototype, clasp, constructor, nargs, properties,
                                            methods, nullptr, nullptr) != nullptr;
}

// --- URL

void url_finalize(JS::GCContext*, JSObject* object) {
    if(Url* url = JS::GetMaybePtrFromReservedSlot<Url>(object, 0)) url_free(url);
}

const JSClassOps kUrlOps = {nullptr, nullptr,      nullptr, nullptr, nullptr,
                            nullptr, url_finalize, nullptr, nullptr, nullptr};
const JSClass kUrlClass = {
    "URL", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE, &kUrlOps, nullptr, nullptr, nullptr};

bool url_construct(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string text;
    if(!constructing(cx, args) || !enough_arguments(cx, args, 1) || !value_text(cx, args[0], &text)) return false;
    Url* url = url_alloc();
    // A NUL inside the text would hide the rest from the parser.
    if(text.find('\0') != std::string::npos || !url_parse(url, text.c_str())) {
        url_free(url);
        js_util_throw_type_error(cx, "Invalid URL");
        return false;
    }
    JS::RootedObject object(cx, JS_NewObjectForConstructor(cx, &kUrlClass, args));
    if(!object) {
        url_free(url);
        return false;
    }
    JS::SetReservedSlot(object, 0, JS::PrivateValue(url));
    args.rval().setObject(*object);
    return true;
}

template <UrlPartId part> bool url_part(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Url* url = native_of<Url>(cx, args, &kUrlClass);
    if(!url) return false;
    const StringSlice* slice = url_get_part(url, part);
    return new_text(cx, slice->first_char ? slice->first_char : "", slice->length, args.rval());
}

const JSPropertySpec kUrlProperties[] = {
    JS_PSG("href", url_part<UrlPartIdHref>, JSPROP_ENUMERATE),
    JS_PSG("origin", url_part<UrlPartIdOrigin>, JSPROP_ENUMERATE),
    JS_PSG("protocol", url_part<UrlPartIdProtocol>, JSPROP_ENUMERATE),
    JS_PSG("host", url_part<UrlPartIdHost>, JSPROP_ENUMERATE),
    JS_PSG("hostname", url_part<UrlPartIdHostname>, JSPROP_ENUMERATE),
    JS_PSG("port", url_part<UrlPartIdPort>, JSPROP_ENUMERATE),
    JS_PSG("pathname", url_part<UrlPartIdPathname>, JSPROP_ENUMERATE),
    JS_PSG("search", url_part<UrlPartIdSearch>, JSPROP_ENUMERATE),
    JS_PSG("hash", url_part<UrlPartIdHash>, JSPROP_ENUMERATE),
    JS_PS_END,
};

const JSFunctionSpec kUrlMethods[] = {
    JS_FN("toString", url_part<UrlPartIdHref>, 0, 0),
    JS_FS_END,
};

// --- Headers and its iterators

struct HeadersNative {
    HttpHeaders* headers;
    uint32_t ref_count;
};

enum IterMode {
    IterModePairs = 0,
    IterModeKeys = 1,
    IterModeValues = 2,
};

struct HeadersIter {
    HeadersNative* parent;
    size_t index;
    IterMode mode;
};

void headers_unref(HeadersNative* native) {
    if(--native->ref_count > 0) return;
    http_headers_free(native->headers);
    delete native;
}

void headers_finalize(JS::GCContext*, JSObject* object) {
    if(auto* native = JS::GetMaybePtrFromReservedSlot<HeadersNative>(object, 0)) headers_unref(native);
}

void iter_finalize(JS::GCContext*, JSObject* object) {
    if(auto* iter = JS::GetMaybePtrFromReservedSlot<HeadersIter>(object, 0)) {
        headers_unref(iter->parent);
        delete iter;
    }
}

const JSClassOps kHeadersOps = {nullptr, nullptr,          nullptr, nullptr, nullptr,
                                nullptr, headers_finalize, nullptr, nullptr, nullptr};
const JSClass kHeadersClass = {
    "Headers", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE, &kHeadersOps, nullptr, nullptr, nullptr};
const JSClassOps kIterOps = {nullptr, nullptr,       nullptr, nullptr, nullptr,
                             nullptr, iter_finalize, nullptr, nullptr, nullptr};
const JSClass kIterClass = {"Headers Iterator",
                            JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                            &kIterOps,
                            nullptr,
                            nullptr,
                            nullptr};

JSObject* headers_new(JSContext* cx, const JS::CallArgs* args) {
    JS::RootedObject object(cx, args ? JS_NewObjectForConstructor(cx, &kHeadersClass, *args) : nullptr);
    if(!object) return nullptr;
    JS::SetReservedSlot(object, 0, JS::PrivateValue(new HeadersNative{http_headers_alloc(), 1}));
    return object;
}

bool headers_construct(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if(!constructing(cx, args)) return false;
    JSObject* object = headers_new(cx, &args);
    if(!object) return false;
    args.rval().setObject(*object);
    return true;
}

bool headers_get(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* native = native_of<HeadersNative>(cx, args, &kHeadersClass);
    std::string key;
    if(!native || !enough_arguments(cx, args, 1) || !value_text(cx, args[0], &key)) return false;
    const HttpHeader* found = http_headers_get(native->headers, key.c_str());
    if(!found) {
        args.rval().setNull();
        return true;
    }
    return new_text(cx, teko_string_get_cstr(found->value), teko_string_size(found->value), args.rval());
}

bool headers_has(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* native = native_of<HeadersNative>(cx, args, &kHeadersClass);
    std::string key;
    if(!native || !enough_arguments(cx, args, 1) || !value_text(cx, args[0], &key)) return false;
    args.rval().setBoolean(http_headers_get(native->headers, key.c_str()) != nullptr);
    return true;
}

bool headers_set(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* native = native_of<HeadersNative>(cx, args, &kHeadersClass);
    std::string key, value;
    if(!native || !enough_arguments(cx, args, 2) || !value_text(cx, args[0], &key) ||
       !value_text(cx, args[1], &value)) {
        return false;
    }
    // The list keeps C strings: a NUL ends the text there, as a header line would.
    http_headers_set(native->headers, key.c_str(), value.c_str());
    args.rval().setUndefined();
    return true;
}

bool entry_text(JSContext* cx, const TekoString* text, JS::MutableHandleValue out) {
    return new_text(cx, teko_string_get_cstr(text), teko_string_size(text), out);
}

bool headers_for_each(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* native = native_of<HeadersNative>(cx, args, &kHeadersClass);
    if(!native || !enough_arguments(cx, args, 1)) return false;
    if(!args[0].isObject() || !JS::IsCallable(&args[0].toObject())) {
        js_util_throw_type_error(cx, "Function argument required");
        return false;
    }
    JS::RootedValue self(cx, args.thisv());
    JS::RootedValue this_arg(cx, args.get(1));
    JS::RootedValue callback(cx, args[0]);
    JS::RootedValue result(cx);
    JS::RootedValueArray<3> argv(cx);
    // The callback may add entries; the count is read again each round.
    for(size_t i = 0; i < http_headers_get_count(native->headers); i++) {
        const HttpHeader* header = http_headers_get_by_index(native->headers, i);
        if(!entry_text(cx, header->value, argv[0]) || !entry_text(cx, header->key, argv[1])) return false;
        argv[2].set(self);
        if(!JS::Call(cx, this_arg, callback, argv, &result)) return false;
    }
    args.rval().setUndefined();
    return true;
}

bool iter_next(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* iter = native_of<HeadersIter>(cx, args, &kIterClass);
    if(!iter) return false;
    JS::RootedObject result(cx, JS_NewPlainObject(cx));
    if(!result) return false;
    JS::RootedValue value(cx);
    bool done = iter->index >= http_headers_get_count(iter->parent->headers);
    if(!done) {
        const HttpHeader* header = http_headers_get_by_index(iter->parent->headers, iter->index++);
        if(iter->mode == IterModePairs) {
            JS::RootedValueArray<2> pair(cx);
            if(!entry_text(cx, header->key, pair[0]) || !entry_text(cx, header->value, pair[1])) return false;
            JS::RootedObject array(cx, JS::NewArrayObject(cx, pair));
            if(!array) return false;
            value.setObject(*array);
        } else if(!entry_text(cx, iter->mode == IterModeKeys ? header->key : header->value, &value)) {
            return false;
        }
    }
    JS::RootedValue done_value(cx, JS::BooleanValue(done));
    if(!JS_DefineProperty(cx, result, "done", done_value, JSPROP_ENUMERATE) ||
       !JS_DefineProperty(cx, result, "value", value, JSPROP_ENUMERATE)) {
        return false;
    }
    args.rval().setObject(*result);
    return true;
}

bool iter_self(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if(!native_of<HeadersIter>(cx, args, &kIterClass)) return false;
    args.rval().set(args.thisv());
    return true;
}

const JSFunctionSpec kIterMethods[] = {
    JS_FN("next", iter_next, 0, 0),
    JS_SYM_FN(iterator, iter_self, 0, 0),
    JS_FS_END,
};

template <IterMode mode> bool headers_iterate(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* native = native_of<HeadersNative>(cx, args, &kHeadersClass);
    if(!native) return false;
    JS::RootedObject iterator(cx, JS_NewObject(cx, &kIterClass));
    if(!iterator) return false;
    native->ref_count++;
    JS::SetReservedSlot(iterator, 0, JS::PrivateValue(new HeadersIter{native, 0, mode}));
    if(!JS_DefineFunctions(cx, iterator, kIterMethods)) return false;
    args.rval().setObject(*iterator);
    return true;
}

const JSFunctionSpec kHeadersMethods[] = {
    JS_FN("entries", headers_iterate<IterModePairs>, 0, JSPROP_ENUMERATE),
    JS_FN("keys", headers_iterate<IterModeKeys>, 0, JSPROP_ENUMERATE),
    JS_FN("values", headers_iterate<IterModeValues>, 0, JSPROP_ENUMERATE),
    JS_FN("forEach", headers_for_each, 1, JSPROP_ENUMERATE),
    JS_FN("has", headers_has, 1, JSPROP_ENUMERATE),
    JS_FN("get", headers_get, 1, JSPROP_ENUMERATE),
    JS_FN("set", headers_set, 2, JSPROP_ENUMERATE),
    JS_FS_END,
};

// --- Request and Response

const JSClass kRequestClass = {"Request", 0, nullptr, nullptr, nullptr, nullptr};
const JSClass kResponseClass = {"Response", 0, nullptr, nullptr, nullptr, nullptr};

const char* const kRequestFields[] = {"url", "method", "headers", "body", "dispatcher"};

bool copy_fields(JSContext* cx, JS::HandleObject from, JS::HandleObject to) {
    JS::RootedValue value(cx);
    for(const char* field : kRequestFields) {
        bool present = false;
        if(!JS_HasProperty(cx, from, field, &present)) return false;
        if(!present) continue;
        if(!JS_GetProperty(cx, from, field, &value) || !JS_DefineProperty(cx, to, field, value, JSPROP_ENUMERATE)) {
            return false;
        }
    }
    return true;
}

bool request_construct(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if(!constructing(cx, args)) return false;
    JS::HandleValue init = args.get(1);
    if(!init.isNullOrUndefined() && !init.isObject()) {
        js_util_throw_type_error(cx, "Invalid parameter");
        return false;
    }
    if(!enough_arguments(cx, args, 1)) return false;
    JS::RootedObject request(cx, JS_NewObjectForConstructor(cx, &kRequestClass, args));
    if(!request) return false;
    if(args[0].isString()) {
        if(!JS_DefineProperty(cx, request, "url", args[0], JSPROP_ENUMERATE)) return false;
    } else if(args[0].isObject() && JS::GetClass(&args[0].toObject()) == &kRequestClass) {
        JS::RootedObject input(cx, &args[0].toObject());
        if(!copy_fields(cx, input, request)) return false;
    } else {
        js_util_throw_type_error(cx, "Invalid URL");
        return false;
    }
    if(init.isObject()) {
        JS::RootedObject options(cx, &init.toObject());
        if(!copy_fields(cx, options, request)) return false;
    }
    args.rval().setObject(*request);
    return true;
}

bool response_construct(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if(!constructing(cx, args)) return false;
    JS::RootedObject response(cx, JS_NewObjectForConstructor(cx, &kResponseClass, args));
    if(!response) return false;
    args.rval().setObject(*response);
    return true;
}

const JSFunctionSpec kNoMethods[] = {JS_FS_END};

bool construct_global(JSContext* cx, const char* name, const JS::HandleValueArray& argv, JS::MutableHandleObject out) {
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedValue constructor(cx);
    return global && JS_GetProperty(cx, global, name, &constructor) && JS::Construct(cx, constructor, argv, out);
}

} // namespace

bool js_web_value_to_text(JSContext* cx, JS::HandleValue value, std::string* out) {
    if(value.isSymbol()) return false;
    JS::RootedString string(cx, JS::ToString(cx, value));
    JSLinearString* linear = string ? JS_EnsureLinearString(cx, string) : nullptr;
    if(!linear) return false;
    // The whole text, NUL bytes included, where the engine's C string would end at the first one.
    out->resize(JS::GetDeflatedUTF8StringLength(linear));
    out->resize(JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(out->data(), out->size())));
    return true;
}

bool js_setup_url(JsRunnerApp* app) {
    return init_class(app, &kUrlClass, url_construct, 1, kUrlProperties, kUrlMethods);
}

bool js_setup_headers(JsRunnerApp* app) {
    return init_class(app, &kHeadersClass, headers_construct, 0, nullptr, kHeadersMethods);
}

bool js_setup_request(JsRunnerApp* app) {
    return init_class(app, &kRequestClass, request_construct, 2, nullptr, kNoMethods);
}

bool js_setup_response(JsRunnerApp* app) {
    return init_class(app, &kResponseClass, response_construct, 0, nullptr, kNoMethods);
}

bool js_headers_construct(JSContext* cx, JS::MutableHandleObject out) {
    return construct_global(cx, "Headers", JS::HandleValueArray::empty(), out);
}

bool js_request_construct(JSContext* cx, JS::HandleValue input, JS::HandleValue init, JS::MutableHandleObject out) {
    JS::RootedValueArray<2> argv(cx);
    argv[0].set(input);
    argv[1].set(init);
    return construct_global(cx, "Request", argv, out);
}

bool js_response_construct(JSContext* cx, JS::MutableHandleObject out) {
    return construct_global(cx, "Response", JS::HandleValueArray::empty(), out);
}

bool js_headers_alloc(JSContext* cx, const char* data, size_t length, JS::MutableHandleObject out) {
    if(!js_headers_construct(cx, out)) return false;
    auto* native = JS::GetMaybePtrFromReservedSlot<HeadersNative>(out, 0);
    if(!native || JS::GetClass(out) != &kHeadersClass) {
        js_util_throw_type_error(cx, "Invalid \"this\" value");
        return false;
    }
    if(!http_headers_parse(native->headers, data, length)) {
        JS_ReportErrorASCII(cx, "Error parsing headers");
        return false;
    }
    return true;
}

bool js_response_alloc(JSContext* cx, uint32_t status, const char* status_text, size_t length,
                       JS::MutableHandleObject out) {
    if(!js_response_construct(cx, out)) return false;
    JS::RootedValue value(cx, JS::NumberValue(double(status)));
    if(!JS_DefineProperty(cx, out, "status", value, JSPROP_ENUMERATE) || !new_text(cx, status_text, length, &value) ||
       !JS_DefineProperty(cx, out, "statusText", value, JSPROP_ENUMERATE)) {
        return false;
    }
    value.setBoolean(status >= 200 && status <= 299);
    return JS_DefineProperty(cx, out, "ok", value, JSPROP_ENUMERATE);
}
