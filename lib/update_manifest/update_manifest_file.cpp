#include "update_manifest/update_manifest_file.h"

#include <core/check.h>

#include <cstdlib>

#define UPDATE_MANIFEST_FILE_MAX 10240u

bool updater_manifest_init_from_file(UpdateManifest* manifest, File* file) {
    teko_check(manifest && file);
    // The whole 64-bit size: a huge file must not pass as its low 32 bits.
    const uint64_t size = storage_file_size(file);
    if(size == 0 || size > UPDATE_MANIFEST_FILE_MAX) return false;
    char* text = static_cast<char*>(malloc(size_t(size) + 1));
    if(!text) return false;
    bool ok = storage_file_read(file, text, size_t(size)) == size;
    if(ok) {
        text[size] = '\0';
        ok = updater_manifest_init_from_memory(manifest, text, size_t(size));
    }
    free(text);
    return ok;
}
