// Animation files read through the storage service.

#include "anim_file_i.h"

#include <core/check.h>
#include <core/memmgr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Each read is a request to the storage service, a round trip to its thread. A frame's header, mask and pixels
// follow each other, and so do the frames of a section, so reads ahead of the next one serve several of them:
// the small pictures' frames are a few dozen bytes.
constexpr size_t kWindowBytes = 512;

bool read_at(AnimFileSource* source, uint64_t offset, void* buffer, size_t size) {
    // A read that starts where the last one ended needs no seek, which is a request of its own.
    if(!source->position_known || source->position != offset) {
        source->position_known = false;
        if(!storage_file_seek(source->file, uint32_t(offset), true)) return false;
    }
    source->position_known = storage_file_read(source->file, buffer, size) == size;
    source->position = offset + size;
    return source->position_known;
}

bool storage_read(AnimFileSource* source, uint64_t offset, void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    if(source->window && offset >= source->window_start && offset - source->window_start < source->window_length) {
        const size_t skip = size_t(offset - source->window_start);
        const size_t taken = std::min(size, source->window_length - skip);
        std::memcpy(out, source->window + skip, taken);
        out += taken;
        offset += taken;
        size -= taken;
        if(size == 0) return true;
    }
    if(!source->window || size >= kWindowBytes) return read_at(source, offset, out, size);
    source->window_length = 0;
    const size_t ahead = size_t(std::min<uint64_t>(kWindowBytes, source->size - offset));
    if(!read_at(source, offset, source->window, ahead)) return false;
    source->window_start = offset;
    source->window_length = ahead;
    std::memcpy(out, source->window, size);
    return true;
}

void storage_close(AnimFileSource* source) {
    free(source->window);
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
    // Without room for the window every read goes to the service.
    anim->source.window = static_cast<uint8_t*>(memmgr_try_alloc(kWindowBytes));
    anim->options = option;
    return anim_file_open(anim);
}
