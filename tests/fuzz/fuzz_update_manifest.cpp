// The update bundle's manifest "update.json" as a downloaded or copied bundle brings it. A failed parse
// leaves the record as it was; a parsed one has every path and the name set, and survives the path prefixing.

#include <update_manifest/update_manifest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Appended piece by piece: GCC 12 at -O3 warns falsely about overlap in a chain of string additions.
std::string snapshot(const UpdateManifest* m) {
    std::string out;
    for(uint32_t field :
        {uint32_t(updater_manifest_get_version(m)), uint32_t(updater_manifest_get_target(m)),
         uint32_t(updater_manifest_get_updater_stage_crc32(m)), uint32_t(updater_manifest_get_security_flags(m))}) {
        out += std::to_string(field);
        out += '/';
    }
    for(int p = UpdateManifestPathStage; p <= UpdateManifestPathDfu; p++) {
        const TekoString* path = updater_manifest_get_path(m, UpdateManifestPath(p));
        if(!path) std::abort();
        out += '|';
        out += teko_string_get_cstr(path);
    }
    out += '|';
    out += teko_string_get_cstr(updater_manifest_get_update_name(m));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size == 0) return 0; // the file reader refuses an empty file before parsing
    UpdateManifest* manifest = updater_manifest_alloc();
    std::string before = snapshot(manifest);
    if(!updater_manifest_init_from_memory(manifest, reinterpret_cast<const char*>(data), size)) {
        if(snapshot(manifest) != before) std::abort();
    } else {
        std::string name = teko_string_get_cstr(updater_manifest_get_update_name(manifest));
        updater_manifest_prefix_paths(manifest, "/ext/update/bundle");
        if(name != teko_string_get_cstr(updater_manifest_get_update_name(manifest))) std::abort();
        for(int p = UpdateManifestPathStage; p <= UpdateManifestPathDfu; p++) {
            const char* path = teko_string_get_cstr(updater_manifest_get_path(manifest, UpdateManifestPath(p)));
            if(*path && std::strncmp(path, "/ext/update/bundle/", 19) != 0) std::abort();
        }
    }
    if(updater_manifest_get_path(manifest, UpdateManifestPath(5)) != nullptr) std::abort();
    updater_manifest_free(manifest);
    return 0;
}
