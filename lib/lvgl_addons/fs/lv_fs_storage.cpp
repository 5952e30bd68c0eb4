#include "lv_fs_storage.h"

#include <storage.h>

#include <core/check.h>
#include <core/record.h>

namespace {

Storage* storage_of(lv_fs_drv_t* drv) {
    return static_cast<Storage*>(drv->user_data);
}

// An error left on the handle is what tells a short read at the end from a failed one.
lv_fs_res_t result_of(File* file, bool ok) {
    return ok && storage_file_get_error(file) == FSE_OK ? LV_FS_RES_OK : LV_FS_RES_HW_ERR;
}

void* fs_open(lv_fs_drv_t* drv, const char* path, lv_fs_mode_t mode) {
    File* file = storage_file_alloc(storage_of(drv));
    const FS_AccessMode access = mode == LV_FS_MODE_RD ? FSAM_READ : FSAM_READ_WRITE;
    if(!storage_file_open(file, path, access, FSOM_OPEN_EXISTING)) {
        storage_file_free(file);
        return nullptr;
    }
    return file;
}

lv_fs_res_t fs_close(lv_fs_drv_t*, void* file_p) {
    File* file = static_cast<File*>(file_p);
    const bool closed = storage_file_close(file);
    storage_file_free(file);
    return closed ? LV_FS_RES_OK : LV_FS_RES_HW_ERR;
}

lv_fs_res_t fs_read(lv_fs_drv_t*, void* file_p, void* buf, uint32_t btr, uint32_t* br) {
    File* file = static_cast<File*>(file_p);
    *br = uint32_t(storage_file_read(file, buf, btr));
    return result_of(file, true);
}

lv_fs_res_t fs_write(lv_fs_drv_t*, void* file_p, const void* buf, uint32_t btw, uint32_t* bw) {
    File* file = static_cast<File*>(file_p);
    *bw = uint32_t(storage_file_write(file, buf, btw));
    return result_of(file, *bw == btw);
}

lv_fs_res_t fs_seek(lv_fs_drv_t*, void* file_p, uint32_t pos, lv_fs_whence_t whence) {
    File* file = static_cast<File*>(file_p);
    uint64_t target = pos;
    if(whence == LV_FS_SEEK_CUR) {
        target = storage_file_tell(file) + pos;
    } else if(whence == LV_FS_SEEK_END) {
        const uint64_t size = storage_file_size(file);
        target = pos <= size ? size - pos : 0;
    }
    if(target > UINT32_MAX) return LV_FS_RES_INV_PARAM;
    return result_of(file, storage_file_seek(file, uint32_t(target), true));
}

lv_fs_res_t fs_tell(lv_fs_drv_t*, void* file_p, uint32_t* pos_p) {
    File* file = static_cast<File*>(file_p);
    const uint64_t pos = storage_file_tell(file);
    *pos_p = uint32_t(pos);
    return pos <= UINT32_MAX ? LV_FS_RES_OK : LV_FS_RES_INV_PARAM;
}

void* fs_dir_open(lv_fs_drv_t* drv, const char* path) {
    File* dir = storage_file_alloc(storage_of(drv));
    if(!storage_dir_open(dir, path)) {
        storage_file_free(dir);
        return nullptr;
    }
    return dir;
}

lv_fs_res_t fs_dir_read(lv_fs_drv_t*, void* rddir_p, char* fn, uint32_t fn_len) {
    File* dir = static_cast<File*>(rddir_p);
    FileInfo info;
    const uint16_t len = uint16_t(fn_len > UINT16_MAX ? UINT16_MAX : fn_len);
    if(storage_dir_read(dir, &info, fn, len)) return LV_FS_RES_OK;
    fn[0] = '\0';
    // Past the last entry the storage reports "does not exist": the end, not a failure.
    return storage_file_get_error(dir) == FSE_NOT_EXIST ? LV_FS_RES_OK : LV_FS_RES_HW_ERR;
}

lv_fs_res_t fs_dir_close(lv_fs_drv_t*, void* rddir_p) {
    File* dir = static_cast<File*>(rddir_p);
    const bool closed = storage_dir_close(dir);
    storage_file_free(dir);
    return closed ? LV_FS_RES_OK : LV_FS_RES_HW_ERR;
}

} // namespace

extern "C" {

lv_fs_drv_t lv_storage_fs_driver = {
    .letter = LV_STORAGE_FS_LETTER,
    .cache_size = LV_STORAGE_FS_CACHE_SIZE,
    .ready_cb = nullptr,
    .open_cb = fs_open,
    .close_cb = fs_close,
    .read_cb = fs_read,
    .write_cb = fs_write,
    .seek_cb = fs_seek,
    .tell_cb = fs_tell,
    .dir_open_cb = fs_dir_open,
    .dir_read_cb = fs_dir_read,
    .dir_close_cb = fs_dir_close,
    .user_data = nullptr,
};

void lv_storage_driver_init(void) {
    lv_storage_fs_driver.user_data = teko_record_open(RECORD_STORAGE);
    lv_fs_drv_register(&lv_storage_fs_driver);
}

void lv_storage_driver_deinit(void) {
    if(!lv_storage_fs_driver.user_data) return;
    teko_record_close(RECORD_STORAGE);
    lv_storage_fs_driver.user_data = nullptr;
}

} // extern "C"
