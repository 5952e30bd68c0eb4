// An app package's "appmeta/manifest.json" as an uploaded package brings it. A parse that fails leaves no
// manifest; one that succeeds gives an id by the id rule, both versions and a heap size within its bounds.

#include <js_app/js_app_common.h>
#include <js_app/js_app_manifest.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file reader refuses an empty file and one over the limit before parsing.
    if(size == 0 || size > JS_APP_MANIFEST_MAX_SIZE) return 0;
    JsAppManifest* manifest = js_app_manifest_alloc();
    JsAppManifestInfo info;
    if(js_app_manifest_parse(manifest, reinterpret_cast<const char*>(data), size, "fuzz")) {
        if(!js_app_manifest_get_info(manifest, &info)) std::abort();
        if(!info.id || !info.name || !info.description || !info.author) std::abort();
        if(!js_app_is_valid_id(info.id)) std::abort();
        if(info.heap_size < 1024 || info.heap_size > JS_APP_MANIFEST_MAX_HEAP_KIB * 1024 || info.heap_size % 1024)
            std::abort();
        // Strings stay readable until the manifest is dropped.
        volatile size_t touched = std::strlen(info.name) + std::strlen(info.description) + std::strlen(info.author);
        (void)touched;
    } else if(js_app_manifest_get_info(manifest, &info)) {
        std::abort();
    }
    js_app_manifest_free(manifest);
    return 0;
}
