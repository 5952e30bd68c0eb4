// A settings document as a computer puts it to an app's settings route (the values file has the same form),
// against a schema with every node type. What imports must export, and what exports must import again to the
// same document.

#include "fuzz_board.h"

#include <js_app/js_app_settings_storage.h>

#include <storage.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kSchema = R"({"format_version": 1, "version": 2, "fields": {
    "flag": {"label": "F", "type": "boolean", "default": true},
    "count": {"label": "C", "type": "integer", "default": 3, "min": -5, "max": 10},
    "name": {"label": "N", "type": "string", "default": "ab", "min_length": 1, "max_length": 8},
    "mode": {"label": "M", "type": "enum", "default": "b", "options": [{"value": "a", "label": "A"},
                                                                       {"value": "b", "label": "B"}]},
    "colour": {"label": "C", "type": "color", "default": "#10203040"},
    "time": {"label": "T", "type": "time", "default": "07:30"},
    "here": {"label": "H", "type": "geolocation", "default": {"mode": "auto", "name": "here"}},
    "home": {"label": "H", "type": "geolocation", "default": {"mode": "fixed", "name": "h", "lat": 1.5, "lon": -2}},
    "group": {"label": "G", "type": "group", "fields": {
        "inner": {"label": "I", "type": "integer", "default": 0},
        "deeper": {"label": "D", "type": "group", "fields": {"t": {"label": "T", "type": "time", "default": "01:02:03"}}}
    }}
}})";

JsAppSettingsStorage* g_storage = nullptr;

void setup(Storage* storage) {
    const char* manifest =
        R"({"format_version": 1, "id": "fuzz", "name": "F", "version": "1.0.0", "api_version": "1.0.0"})";
    if(!storage_simply_mkpath(storage, "/ext/user_assets/fuzz/appmeta") ||
       !storage_simply_write_entire_file(storage, "/ext/user_assets/fuzz/appmeta/manifest.json", manifest,
                                         std::strlen(manifest)) ||
       !storage_simply_write_entire_file(storage, "/ext/user_assets/fuzz/appmeta/settings.json", kSchema,
                                         std::strlen(kSchema)))
        std::abort();
    JsAppSettingsStorageStatus status;
    g_storage = js_app_settings_storage_alloc("fuzz", &status);
    // The buffer holds values from the first load on.
    if(!g_storage || !js_app_settings_storage_load(g_storage)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_with_storage([&](Storage* storage) {
        if(!g_storage) setup(storage);
        static const uint8_t nothing = 0;
        const bool imported =
            js_app_settings_storage_import(g_storage, reinterpret_cast<const char*>(size ? data : &nothing), size);
        TekoString* exported = teko_string_alloc();
        // Refused or not, the buffer holds values a document can be made of.
        if(!js_app_settings_storage_export(g_storage, exported)) std::abort();
        const std::string first = teko_string_get_cstr(exported);
        if(!js_app_settings_storage_import(g_storage, first.data(), first.size())) std::abort();
        if(!js_app_settings_storage_export(g_storage, exported) || first != teko_string_get_cstr(exported))
            std::abort();
        (void)imported;
        teko_string_free(exported);
    });
    return 0;
}
