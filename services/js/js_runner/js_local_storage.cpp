// localStorage: the app's key/value strings in "/ext/apps_data/jsrunner/<app id>.localstorage.json", read on first
// use and rewritten whole after each change.
//
// The card has no atomic rename, so a save writes the whole document to a sibling first and then the file; a cut
// while the file is rewritten leaves the sibling whole, and the next read takes it. A file that exists but cannot
// be read (damaged, another version, too large) is never written over: it is copied aside first, and while that
// fails the store is not saved at all.
#include "js_runner_i.h"
#include "js_web_i.h"

#include <core/log.h>
#include <core/record.h>
#include <storage.h>

#include <cjson/cJSON.h>
#include <js/Object.h>

#include <cstdlib>
#include <map>
#include <string>

#define TAG "JsLocalStorage"
#define JS_LOCAL_STORAGE_FOLDER "/ext/apps_data/jsrunner"
#define JS_LOCAL_STORAGE_SIBLING_SUFFIX ".new"
#define JS_LOCAL_STORAGE_ASIDE_SUFFIX ".unread"
/** Asides one file may collect; beyond, the store stops saving rather than lose one. */
#define JS_LOCAL_STORAGE_MAX_ASIDES 10u

namespace {

struct LocalStorage {
    std::string filename;
    bool loaded;
    /** False while the file on the card holds something this store could not read and did not keep aside. */
    bool may_write;
    std::map<std::string, std::string> dict;
    size_t bytes; /**< keys and values in the store, counted against the quota */
};

enum ReadResult {
    ReadResultOk,
    /** Nothing to lose: no file, or an empty one. */
    ReadResultAbsent,
    ReadResultUnreadable,
};

void finalize(JS::GCContext*, JSObject* object) {
    delete JS::GetMaybePtrFromReservedSlot<LocalStorage>(object, 0);
}

const JSClassOps kLocalStorageOps = {nullptr, nullptr,  nullptr, nullptr, nullptr,
                                     nullptr, finalize, nullptr, nullptr, nullptr};
const JSClass kLocalStorageClass = {"Storage",         JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                    &kLocalStorageOps, nullptr,
                                    nullptr,           nullptr};

LocalStorage* local_storage_of(JSContext* cx, const JS::CallArgs& args) {
    if(args.thisv().isObject() && JS::GetClass(&args.thisv().toObject()) == &kLocalStorageClass) {
        return JS::GetMaybePtrFromReservedSlot<LocalStorage>(&args.thisv().toObject(), 0);
    }
    js_util_throw_type_error(cx, "Invalid \"this\" value");
    return nullptr;
}

ReadResult read_document(Storage* storage, const char* path, std::map<std::string, std::string>* dict) {
    if(!storage_file_exists(storage, path)) return ReadResultAbsent;
    File* file = storage_file_alloc(storage);
    ReadResult result = ReadResultUnreadable;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_W(TAG, "Failed to open file: \"%s\".", path);
    } else {
        uint64_t size = storage_file_size(file);
        if(size == 0) {
            result = ReadResultAbsent;
        } else if(size > JS_LOCAL_STORAGE_FILE_LIMIT) {
            TEKO_LOG_W(TAG, "Failed to read file: \"%s\".", path);
        } else {
            char* text = static_cast<char*>(std::malloc(size_t(size)));
            if(storage_file_read(file, text, size_t(size)) != size) {
                TEKO_LOG_W(TAG, "Failed to read file: \"%s\".", path);
            } else if(js_local_storage_parse(text, size_t(size), dict)) {
                result = ReadResultOk;
            } else {
                TEKO_LOG_W(TAG, "Wrong version (\"%s\").", path);
            }
            std::free(text);
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    return result;
}

bool write_text(Storage* storage, const char* path, const char* text, size_t size) {
    File* file = storage_file_alloc(storage);
    bool ok = storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS);
    if(!ok) {
        TEKO_LOG_E(TAG, "Failed to open file for writing: \"%s\".", path);
    } else if(storage_file_write(file, text, size) != size) {
        TEKO_LOG_E(TAG, "Failed to write file: \"%s\".", path);
        ok = false;
    }
    // A close that fails may have lost the data still buffered.
    if(!storage_file_close(file) && ok) {
        TEKO_LOG_E(TAG, "Failed to write file: \"%s\".", path);
        ok = false;
    }
    storage_file_free(file);
    return ok;
}

bool save(Storage* storage, LocalStorage* store) {
    if(!store->may_write) {
        TEKO_LOG_E(TAG, "Unread file kept: \"%s\".", store->filename.c_str());
        return false;
    }
    if(!storage_simply_mkpath(storage, JS_LOCAL_STORAGE_FOLDER)) {
        TEKO_LOG_E(TAG, "Failed to make path: \"%s\".", JS_LOCAL_STORAGE_FOLDER);
        return false;
    }
    char* text = js_local_storage_print(store->dict);
    if(!text) {
        TEKO_LOG_E(TAG, "Failed to write file: \"%s\".", store->filename.c_str());
        return false;
    }
    const std::string sibling = store->filename + JS_LOCAL_STORAGE_SIBLING_SUFFIX;
    const size_t size = strlen(text);
    bool ok =
        write_text(storage, sibling.c_str(), text, size) && write_text(storage, store->filename.c_str(), text, size);
    cJSON_free(text);
    if(ok) storage_common_remove(storage, sibling.c_str());
    return ok;
}

/** Copies an unreadable file to the first free aside name; true once it is safe to write the file. */
bool keep_aside(Storage* storage, LocalStorage* store) {
    for(uint32_t i = 0; i < JS_LOCAL_STORAGE_MAX_ASIDES; i++) {
        std::string aside = store->filename + JS_LOCAL_STORAGE_ASIDE_SUFFIX;
        if(i > 0) aside += std::to_string(i);
        if(storage_common_exists(storage, aside.c_str())) continue;
        if(storage_common_copy(storage, store->filename.c_str(), aside.c_str()) != FSE_OK) {
            TEKO_LOG_E(TAG, "Failed to keep file aside: \"%s\".", aside.c_str());
            storage_common_remove(storage, aside.c_str());
            return false;
        }
        TEKO_LOG_W(TAG, "Unreadable file kept as \"%s\".", aside.c_str());
        return true;
    }
    TEKO_LOG_E(TAG, "No room for another aside of \"%s\".", store->filename.c_str());
    return false;
}

size_t count_bytes(const std::map<std::string, std::string>& dict) {
    size_t bytes = 0;
    for(const auto& [key, value] : dict) bytes += key.size() + value.size();
    return bytes;
}

void load(LocalStorage* store) {
    if(store->loaded) return;
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    const char* path = store->filename.c_str();
    const std::string sibling = store->filename + JS_LOCAL_STORAGE_SIBLING_SUFFIX;
    std::map<std::string, std::string> read;
    ReadResult result = read_document(storage, path, &read);
    if(result == ReadResultOk) {
        store->may_write = true;
        store->loaded = true;
        // A sibling beside a whole file is what a save cut before its clean-up left.
        storage_common_remove(storage, sibling.c_str());
    } else if(storage_common_exists(storage, sibling.c_str()) &&
              read_document(storage, sibling.c_str(), &read) == ReadResultOk) {
        // The save of the sibling completed and the file's own rewrite was cut: the sibling is the last save.
        TEKO_LOG_W(TAG, "Recovered interrupted save: \"%s\".", sibling.c_str());
        store->may_write = true;
        store->loaded = true;
    } else if(result == ReadResultAbsent) {
        store->may_write = true;
    } else {
        store->may_write = keep_aside(storage, store);
    }
    for(auto& [key, value] : read) store->dict[key] = std::move(value);
    store->bytes = count_bytes(store->dict);
    // The file on the card now matches the store or is written from it at once (the next call reads it again).
    if(!store->loaded || result != ReadResultOk) save(storage, store);
    teko_record_close(RECORD_STORAGE);
}

bool save_or_throw(JSContext* cx, LocalStorage* store) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    bool ok = save(storage, store);
    teko_record_close(RECORD_STORAGE);
    if(!ok) JS_ReportErrorASCII(cx, "Local storage database cannot be saved");
    return ok;
}

/** The argument's text; false with the conversion's exception, or "Argument is not a string" without one. */
bool argument_text(JSContext* cx, JS::HandleValue value, std::string* out) {
    if(js_web_value_to_text(cx, value, out)) return true;
    if(!JS_IsExceptionPending(cx)) js_util_throw_type_error(cx, "Argument is not a string");
    return false;
}

bool return_text(JSContext* cx, const JS::CallArgs& args, const std::string& text) {
    JSString* string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
    if(!string) return false;
    args.rval().setString(string);
    return true;
}

bool enough_arguments(JSContext* cx, const JS::CallArgs& args, unsigned needed) {
    if(args.length() >= needed) return true;
    js_util_throw_type_error(cx, needed == 1 ? "At least 1 arguments required" : "At least 2 arguments required");
    return false;
}

bool get_length(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LocalStorage* store = local_storage_of(cx, args);
    if(!store) return false;
    load(store);
    args.rval().setNumber(double(store->dict.size()));
    return true;
}

bool key(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LocalStorage* store = local_storage_of(cx, args);
    if(!store || !enough_arguments(cx, args, 1)) return false;
    load(store);
    int32_t index;
    args.rval().setNull();
    if(!js_value_to_integer(cx, args[0], &index) || index < 0 || size_t(index) >= store->dict.size()) return true;
    auto entry = store->dict.begin();
    std::advance(entry, index);
    return return_text(cx, args, entry->first);
}

bool get_item(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LocalStorage* store = local_storage_of(cx, args);
    std::string name;
    if(!store || !enough_arguments(cx, args, 1)) return false;
    load(store);
    if(!argument_text(cx, args[0], &name)) return false;
    auto found = store->dict.find(name);
    if(found == store->dict.end()) {
        args.rval().setNull();
        return true;
    }
    return return_text(cx, args, found->second);
}

void throw_quota_exceeded(JSContext* cx) {
    JS_ReportErrorASCII(cx, "The quota of local storage is exceeded");
    JS::RootedValue pending(cx);
    if(!JS_GetPendingException(cx, &pending) || !pending.isObject()) return;
    JS::RootedObject error(cx, &pending.toObject());
    JS::RootedValue name(cx);
    JSString* text = JS_NewStringCopyZ(cx, "QuotaExceededError");
    if(!text) return;
    name.setString(text);
    JS_DefineProperty(cx, error, "name", name, 0);
}

bool set_item(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LocalStorage* store = local_storage_of(cx, args);
    std::string name, value;
    if(!store || !enough_arguments(cx, args, 2)) return false;
    load(store);
    if(!argument_text(cx, args[0], &name) || !argument_text(cx, args[1], &value)) return false;
    // The file's texts end at a NUL, so such an item would come back other than it was stored.
    if(name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        js_util_throw_type_error(cx, "Argument holds a NUL character");
        return false;
    }
    auto found = store->dict.find(name);
    size_t replaced = found == store->dict.end() ? 0 : name.size() + found->second.size();
    size_t bytes = store->bytes - replaced + name.size() + value.size();
    // Only growth is refused, so a store loaded beyond the quota can still shrink.
    if(bytes > JS_LOCAL_STORAGE_QUOTA && bytes > store->bytes) {
        throw_quota_exceeded(cx);
        return false;
    }
    store->dict[name] = std::move(value);
    store->bytes = bytes;
    args.rval().setUndefined();
    return save_or_throw(cx, store);
}

bool remove_item(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LocalStorage* store = local_storage_of(cx, args);
    std::string name;
    if(!store || !enough_arguments(cx, args, 1)) return false;
    load(store);
    if(!argument_text(cx, args[0], &name)) return false;
    auto found = store->dict.find(name);
    if(found != store->dict.end()) {
        store->bytes -= name.size() + found->second.size();
        store->dict.erase(found);
    }
    args.rval().setUndefined();
    return save_or_throw(cx, store);
}

bool clear(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    LocalStorage* store = local_storage_of(cx, args);
    if(!store) return false;
    // Not read first, but an unread file on the card is still kept aside before it is emptied.
    if(!store->may_write) {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        std::map<std::string, std::string> ignored;
        ReadResult result = read_document(storage, store->filename.c_str(), &ignored);
        store->may_write = result != ReadResultUnreadable || keep_aside(storage, store);
        teko_record_close(RECORD_STORAGE);
    }
    store->dict.clear();
    store->bytes = 0;
    store->loaded = false;
    args.rval().setUndefined();
    return save_or_throw(cx, store);
}

const JSFunctionSpec kMethods[] = {
    JS_FN("key", key, 1, JSPROP_ENUMERATE),          JS_FN("getItem", get_item, 1, JSPROP_ENUMERATE),
    JS_FN("setItem", set_item, 2, JSPROP_ENUMERATE), JS_FN("removeItem", remove_item, 1, JSPROP_ENUMERATE),
    JS_FN("clear", clear, 0, JSPROP_ENUMERATE),      JS_FS_END,
};

const JSPropertySpec kProperties[] = {
    JS_PSG("length", get_length, JSPROP_ENUMERATE),
    JS_PS_END,
};

} // namespace

bool js_setup_local_storage(JsRunnerApp* app) {
    JSContext* cx = js_engine_get_context(app->engine);
    JS::RootedObject global(cx, js_engine_get_global(app->engine));
    JS::RootedObject object(cx, JS_NewObject(cx, &kLocalStorageClass));
    if(!object) return false;
    auto* store = new LocalStorage{};
    store->filename = std::string(JS_LOCAL_STORAGE_FOLDER "/") + app->app_id + ".localstorage.json";
    JS::SetReservedSlot(object, 0, JS::PrivateValue(store));
    return JS_DefineFunctions(cx, object, kMethods) && JS_DefineProperties(cx, object, kProperties) &&
           JS_DefineProperty(cx, global, "localStorage", object, JSPROP_READONLY | JSPROP_PERMANENT);
}
