// The networking layer's file-system table over the storage service. Every call runs on the caller's thread, so
// "/data" and "/assets" name that thread's application folders, as in any storage call.

#include "mongoose_glue.h"

#include <storage.h>

#include <core/log.h>
#include <core/record.h>

#include <cstring>

#define TAG "MongooseGlue"

namespace {

Storage* storage_open() {
    return static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
}

void storage_close() {
    teko_record_close(RECORD_STORAGE);
}

int fs_stat(const char* path, size_t* size, time_t* mtime) {
    Storage* storage = storage_open();
    FileInfo info{};
    int flags = 0;
    if(storage_common_stat(storage, path, &info) == FSE_OK) {
        flags = MG_FS_READ | MG_FS_WRITE | (file_info_is_dir(&info) ? MG_FS_DIR : 0);
        if(size != nullptr) *size = size_t(uint32_t(info.size));
        uint32_t stamp = 0;
        if(mtime != nullptr) {
            // The file's own time: the partition's change stamp moves with every write anywhere on the card, and
            // each move would turn every ETag of the web server stale.
            *mtime = storage_common_mtime(storage, path, &stamp) == FSE_OK ? time_t(stamp) : 0;
        }
    }
    storage_close();
    return flags;
}

void fs_list(const char* path, void (*fn)(const char*, void*), void* userdata) {
    Storage* storage = storage_open();
    File* dir = storage_file_alloc(storage);
    if(storage_dir_open(dir, path)) {
        FileInfo info{};
        char name[255];
        while(storage_dir_read(dir, &info, name, sizeof(name))) fn(name, userdata);
    }
    storage_dir_close(dir);
    storage_file_free(dir);
    storage_close();
}

void* fs_open(const char* path, int flags) {
    if((flags & MG_FS_DIR) != 0) {
        TEKO_LOG_W(TAG, "%s: folders are not opened as files: %s", "fs_open", path);
        return nullptr;
    }
    Storage* storage = storage_open();
    File* file = storage_file_alloc(storage);
    bool opened = (flags & MG_FS_WRITE) != 0
                      ? storage_file_open(file, path, FSAM_READ_WRITE, FS_OpenMode(FSOM_OPEN_APPEND | FSOM_NONBLOCKING))
                      : storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING);
    if(!opened) {
        storage_file_free(file);
        file = nullptr;
    }
    storage_close();
    return file;
}

void fs_close(void* fd) {
    auto* file = static_cast<File*>(fd);
    storage_file_close(file);
    storage_file_free(file);
}

size_t fs_read(void* fd, void* buf, size_t len) {
    return storage_file_read(static_cast<File*>(fd), buf, len);
}

size_t fs_write(void* fd, const void* buf, size_t len) {
    return storage_file_write(static_cast<File*>(fd), buf, len);
}

bool fs_seek(void* fd, size_t offset) {
    // The storage seek takes 32 bits: a larger offset would land elsewhere.
    if(offset > UINT32_MAX) return false;
    return storage_file_seek(static_cast<File*>(fd), uint32_t(offset), true);
}

bool fs_rename(const char* from, const char* to) {
    TEKO_LOG_D(TAG, "fs_rename: %s -> %s", from, to);
    Storage* storage = storage_open();
    bool done = storage_common_rename(storage, from, to) == FSE_OK;
    storage_close();
    return done;
}

bool fs_remove(const char* path) {
    TEKO_LOG_D(TAG, "fs_remove: %s", path);
    Storage* storage = storage_open();
    bool done = storage_simply_remove(storage, path);
    storage_close();
    return done;
}

bool fs_mkdir(const char* path) {
    TEKO_LOG_D(TAG, "fs_mkdir: %s", path);
    Storage* storage = storage_open();
    bool done = storage_simply_mkpath(storage, path);
    storage_close();
    return done;
}

struct mg_fs mg_fs_velmora = {fs_stat,  fs_list, fs_open,   fs_close,  fs_read,
                              fs_write, fs_seek, fs_rename, fs_remove, fs_mkdir};

} // namespace

extern "C" struct mg_fs* http_fs_get(void) {
    return &mg_fs_velmora;
}
