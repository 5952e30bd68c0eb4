#include "toolbox/stream/file_stream.h"

#include <core/check.h>
#include <core/teko_string.h>

#include <cstdlib>

namespace {

struct FileStream {
    Stream stream_base;
    Storage* storage;
    File* file;
};

extern const StreamVTable file_stream_vtable;

FileStream* as_file(Stream* stream) {
    teko_check(stream);
    teko_check(stream->vtable == &file_stream_vtable);
    return reinterpret_cast<FileStream*>(stream);
}

void file_stream_free(Stream* stream) {
    FileStream* s = as_file(stream);
    storage_file_free(s->file);
    free(s);
}

bool file_stream_eof(Stream* stream) {
    return storage_file_eof(as_file(stream)->file);
}

void file_stream_clean(Stream* stream) {
    File* file = as_file(stream)->file;
    storage_file_seek(file, 0, true);
    storage_file_truncate(file);
}

bool file_stream_seek(Stream* stream, int32_t offset, StreamOffset offset_type) {
    File* file = as_file(stream)->file;
    const int64_t position = static_cast<int64_t>(storage_file_tell(file));
    const int64_t size = static_cast<int64_t>(storage_file_size(file));
    int64_t target = -1;
    switch(offset_type) {
    case StreamOffsetFromStart:
        target = offset;
        break;
    case StreamOffsetFromCurrent:
        target = position + offset;
        break;
    case StreamOffsetFromEnd:
        target = size + offset;
        break;
    default:
        break;
    }
    if(target < 0) {
        storage_file_seek(file, 0, true);
        return false;
    }
    if(target > size) {
        storage_file_seek(file, static_cast<uint32_t>(size), true);
        return false;
    }
    return storage_file_seek(file, static_cast<uint32_t>(target), true);
}

size_t file_stream_tell(Stream* stream) {
    return static_cast<size_t>(storage_file_tell(as_file(stream)->file));
}

size_t file_stream_size(Stream* stream) {
    return static_cast<size_t>(storage_file_size(as_file(stream)->file));
}

size_t file_stream_write(Stream* stream, const uint8_t* data, size_t size) {
    return storage_file_write(as_file(stream)->file, data, size);
}

size_t file_stream_read(Stream* stream, uint8_t* data, size_t size) {
    return storage_file_read(as_file(stream)->file, data, size);
}

bool file_stream_delete_and_insert(Stream* stream, size_t delete_size, StreamWriteCB write_callback, const void* ctx) {
    FileStream* s = as_file(stream);
    TekoString* name = teko_string_alloc();
    storage_get_next_filename(s->storage, "/ext", ".scratch", ".pad", name, 255);
    bool result = false;
    Stream* scratch = file_stream_alloc(s->storage);
    TekoString* scratch_path = teko_string_alloc_printf("/ext/%s.pad", teko_string_get_cstr(name));
    if(!teko_string_empty(name) &&
       file_stream_open(scratch, teko_string_get_cstr(scratch_path), FSAM_READ_WRITE, FSOM_CREATE_NEW)) {
        do {
            const size_t position = stream_tell(stream);
            const size_t size = stream_size(stream);
            const size_t after = size - position;
            const size_t deleted = delete_size < after ? delete_size : after;
            if(!stream_rewind(stream)) break;
            if(stream_copy(stream, scratch, position) != position) break;
            if(write_callback && !write_callback(scratch, ctx)) break;
            const size_t new_position = stream_tell(scratch);
            if(!stream_seek(stream, static_cast<int32_t>(deleted), StreamOffsetFromCurrent)) break;
            const size_t tail = after - deleted;
            if(stream_copy(stream, scratch, tail) != tail) break;
            const size_t total = stream_size(scratch);
            if(!stream_rewind(scratch) || !stream_rewind(stream)) break;
            if(stream_copy(scratch, stream, total) != total) break;
            if(!storage_file_truncate(s->file)) break;
            result = stream_seek(stream, static_cast<int32_t>(new_position), StreamOffsetFromStart);
        } while(false);
    }
    stream_free(scratch);
    if(!teko_string_empty(name)) storage_simply_remove(s->storage, teko_string_get_cstr(scratch_path));
    teko_string_free(scratch_path);
    teko_string_free(name);
    return result;
}

const StreamVTable file_stream_vtable = {
    file_stream_free,  file_stream_eof,  file_stream_clean,
    file_stream_seek,  file_stream_tell, file_stream_size,
    file_stream_write, file_stream_read, file_stream_delete_and_insert,
};

} // namespace

extern "C" {

Stream* file_stream_alloc(Storage* storage) {
    teko_check(storage);
    auto* s = static_cast<FileStream*>(calloc(1, sizeof(FileStream)));
    teko_check(s);
    s->stream_base.vtable = &file_stream_vtable;
    s->storage = storage;
    s->file = storage_file_alloc(storage);
    return &s->stream_base;
}

bool file_stream_open(Stream* stream, const char* path, FS_AccessMode access_mode, FS_OpenMode open_mode) {
    return storage_file_open(as_file(stream)->file, path, access_mode, open_mode);
}

bool file_stream_close(Stream* stream) {
    return storage_file_close(as_file(stream)->file);
}

FS_Error file_stream_get_error(Stream* stream) {
    return storage_file_get_error(as_file(stream)->file);
}

} // extern "C"
