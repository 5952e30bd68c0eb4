#pragma once

// The runner's web globals: localStorage, and the classes URL, Headers, Request and Response.

#include "js_runner_i.h"

#include <map>
#include <string>

/** Bytes of keys and values one app may keep in localStorage. */
#define JS_LOCAL_STORAGE_QUOTA (16u * 1024u)
/** A file beyond this is unreadable rather than read into the heap (escapes may take six bytes per byte). */
#define JS_LOCAL_STORAGE_FILE_LIMIT (8u * JS_LOCAL_STORAGE_QUOTA)

/** The value's text by the engine's string conversion, as UTF-8 with any NUL inside; false for a symbol (nothing
 * pending) or with the conversion's exception pending. */
bool js_web_value_to_text(JSContext* cx, JS::HandleValue value, std::string* out);

bool js_setup_local_storage(JsRunnerApp* app);
bool js_setup_url(JsRunnerApp* app);
bool js_setup_headers(JsRunnerApp* app);
bool js_setup_request(JsRunnerApp* app);
bool js_setup_response(JsRunnerApp* app);

// The localStorage document (js_local_storage_file.cpp), apart from the engine so that it can be fuzzed alone.
/** Adds the string members of a document of format 1 to `dict` (replacing); false, `dict` untouched, otherwise. */
bool js_local_storage_parse(const char* text, size_t size, std::map<std::string, std::string>* dict);
/** The formatted document of `dict` (free with cJSON_free), or null without memory. */
char* js_local_storage_print(const std::map<std::string, std::string>& dict);

// For fetch: objects made through the global constructors, so that a script's own prototypes apply. Each returns
// false with the exception pending.
bool js_headers_construct(JSContext* cx, JS::MutableHandleObject out);
bool js_request_construct(JSContext* cx, JS::HandleValue input, JS::HandleValue init, JS::MutableHandleObject out);
bool js_response_construct(JSContext* cx, JS::MutableHandleObject out);
/** A Headers filled from a raw header block; the Error "Error parsing headers" when it does not parse. */
bool js_headers_alloc(JSContext* cx, const char* data, size_t length, JS::MutableHandleObject out);
/** A Response with "status", "statusText" and "ok" (200 to 299). */
bool js_response_alloc(JSContext* cx, uint32_t status, const char* status_text, size_t length,
                       JS::MutableHandleObject out);
