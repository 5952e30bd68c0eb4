#include "stream.h"

#include <core/check.h>

#include <cstdlib>

namespace {

constexpr size_t kCopyChunk = 512;

} // namespace

extern "C" {

void stream_free(Stream* stream) {
    teko_check(stream);
    stream->vtable->free(stream);
}

bool stream_eof(Stream* stream) {
    teko_check(stream);
    return stream->vtable->eof(stream);
}

void stream_clean(Stream* stream) {
    teko_check(stream);
    stream->vtable->clean(stream);
}

bool stream_seek(Stream* stream, int32_t offset, StreamOffset offset_type) {
    teko_check(stream);
    return stream->vtable->seek(stream, offset, offset_type);
}

size_t stream_tell(Stream* stream) {
    teko_check(stream);
    return stream->vtable->tell(stream);
}

size_t stream_size(Stream* stream) {
    teko_check(stream);
    return stream->vtable->size(stream);
}

size_t stream_write(Stream* stream, const uint8_t* data, size_t size) {
    teko_check(stream);
    return stream->vtable->write(stream, data, size);
}

size_t stream_read(Stream* stream, uint8_t* data, size_t size) {
    teko_check(stream);
    return stream->vtable->read(stream, data, size);
}

bool stream_delete_and_insert(Stream* stream, size_t delete_size, StreamWriteCB write_callback, const void* ctx) {
    teko_check(stream);
    return stream->vtable->delete_and_insert(stream, delete_size, write_callback, ctx);
}

bool stream_rewind(Stream* stream) {
    return stream_seek(stream, 0, StreamOffsetFromStart);
}

size_t stream_copy(Stream* from, Stream* to, size_t size) {
    teko_check(from);
    teko_check(to);
    if(size == 0) return 0;
    auto* buffer = static_cast<uint8_t*>(malloc(kCopyChunk));
    teko_check(buffer);
    size_t copied = 0;
    while(copied < size) {
        const size_t chunk = size - copied < kCopyChunk ? size - copied : kCopyChunk;
        if(stream_read(from, buffer, chunk) != chunk) break;
        if(stream_write(to, buffer, chunk) != chunk) break;
        copied += chunk;
    }
    free(buffer);
    return copied;
}

size_t stream_copy_full(Stream* from, Stream* to) {
    if(!stream_rewind(from) || !stream_rewind(to)) return 0;
    return stream_copy(from, to, stream_size(from));
}

} // extern "C"
