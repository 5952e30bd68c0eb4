/*
 * Wraps one reusable storage handle and the path it was last pointed at. Create sets both, writes
 * go to the open handle, and the path outlives a close so that remove can still find the file. A
 * new create starts the cycle again on the same handle.
 */
#include "storage_utils/temp_file.h"

#include <core/check.h>
#include <core/teko_string.h>

#include <cstdlib>

struct TempFile {
    Storage* storage;
    File* file;
    TekoString* file_path;
};

namespace {

// A handle that is not open counts as closed, so false means a close that really failed.
bool close_open(TempFile* t) {
    return !storage_file_is_open(t->file) || storage_file_close(t->file);
}

} // namespace

extern "C" {

TempFile* temp_file_alloc(Storage* storage) {
    teko_check(storage);
    auto* t = static_cast<TempFile*>(calloc(1, sizeof(TempFile)));
    teko_check(t);
    t->storage = storage;
    t->file = storage_file_alloc(storage);
    t->file_path = teko_string_alloc();
    return t;
}

bool temp_file_close(TempFile* temp_file) {
    teko_check(temp_file);
    return close_open(temp_file);
}

void temp_file_free(TempFile* temp_file) {
    teko_check(temp_file);
    storage_file_free(temp_file->file);
    teko_string_free(temp_file->file_path);
    free(temp_file);
}

bool temp_file_create(TempFile* temp_file, const char* path) {
    teko_check(temp_file);
    teko_check(path);
    // The handle is reused, so a file still open from an earlier create is closed first; if that
    // fails, the old path is kept.
    if(!close_open(temp_file)) return false;
    teko_string_set_str(temp_file->file_path, path);
    TekoString* folder = teko_string_alloc_set_str(path);
    const size_t slash = teko_string_search_rchar(folder, '/', 0);
    bool ok = true;
    // For "logs/a.txt" the slash is at 4 and the parent is "logs". A bare name, or one directly
    // under the root (slash at 0), has no folder to make.
    if(slash != TEKO_STRING_NOT_FOUND && slash > 0) {
        TekoString* parent = teko_string_alloc();
        teko_string_set_n(parent, folder, 0, slash);
        ok = storage_simply_mkpath(temp_file->storage, teko_string_get_cstr(parent));
        teko_string_free(parent);
    }
    teko_string_free(folder);
    if(!ok) return false;
    return storage_file_open(temp_file->file, path, FSAM_WRITE,
                             static_cast<FS_OpenMode>(FSOM_CREATE_ALWAYS | FSOM_NONBLOCKING));
}

bool temp_file_write(TempFile* temp_file, const void* data, size_t len) {
    teko_check(temp_file);
    teko_check(data);
    if(!storage_file_is_open(temp_file->file)) return false;
    return storage_file_write(temp_file->file, data, len) == len;
}

bool temp_file_remove(TempFile* temp_file) {
    teko_check(temp_file);
    if(!close_open(temp_file)) return false;
    // The path stays empty until the first create, so there is nothing to remove yet.
    if(teko_string_empty(temp_file->file_path)) return true;
    return storage_simply_remove(temp_file->storage, teko_string_get_cstr(temp_file->file_path));
}

} // extern "C"
