// Animation files read through the storage service.

#include "anim_file_i.h"

#include <core/check.h>

#include <cstdlib>

namespace {

// A frame's header, mask and pixels follow each other, and so do the frames of a section: a read that starts
// where the last one ended needs no seek, which is a request to the storage service of its own.
bool storage_read(AnimFileSource* source, uint64_t offset, void* buffer, size_t size) {
    if(!source->position_known || source->position != offset) {
        source->position_known = false;
        if(!storage_file_seek(source->file, uint32_t(offset), true)) return false;
    }
    source->position_known = storage_file_read(source->file, buffer, size) == size;
    source->position = offset + size;
    return source->position_known;
}

void storage_close(AnimFileSource* source) {
    storage_file_close(source->file);
    storage_file_free(source->file);
}

} // namespace

AnimFile* anim_file_alloc(Storage* storage, const char* path, AnimFileOption option) {
    teko_check(storage && path);
    teko_check(option < AnimFileOptionMAX);
    File* file = storage_file_alloc(storage);
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        anim_file_log_error();
        storage_file_free(file);
        return nullptr;
    }
    auto* anim = static_cast<AnimFile*>(calloc(1, sizeof(AnimFile)));
    anim->source.read = storage_read;
    anim->source.close = storage_close;
    anim->source.file = file;
    anim->source.size = storage_file_size(file);
    anim->options = option;
    return anim_file_open(anim);
}
