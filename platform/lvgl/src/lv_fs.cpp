// File access through drivers by drive letter, with an optional per-file read cache: decoders read headers and
// rows in small pieces, and each driver call may cost a message to another thread.

#include "lv_private.h"

#include <cstring>

namespace {

constexpr int kMaxDrivers = 8;
lv_fs_drv_t* drivers[kMaxDrivers];

// "X:rest" names drive X; anything else goes to the default drive whole.
const char* split_path(const char* path, char* letter) {
    if(path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':') {
        *letter = path[0];
        return path + 2;
    }
    *letter = LV_FS_DEFAULT_DRIVE_LETTER;
    return path;
}

lv_fs_res_t driver_seek(lv_fs_file_t* f, uint32_t pos) {
    if(!f->drv->seek_cb) return LV_FS_RES_NOT_IMP;
    return f->drv->seek_cb(f->drv, f->file_d, pos, LV_FS_SEEK_SET);
}

lv_fs_res_t cached_read(lv_fs_file_t* f, uint8_t* out, uint32_t btr, uint32_t* br) {
    lv_fs_file_cache_t* c = f->cache;
    const uint32_t size = f->drv->cache_size;
    uint32_t done = 0;
    if(c->file_position >= c->start && c->file_position < c->end) {
        const uint32_t n = lv_min(int32_t(btr), int32_t(c->end - c->file_position));
        std::memcpy(out, c->buffer + (c->file_position - c->start), n);
        done = n;
        c->file_position += n;
    }
    while(done < btr) {
        const uint32_t left = btr - done;
        lv_fs_res_t res = driver_seek(f, c->file_position);
        if(res != LV_FS_RES_OK) return res;
        uint32_t got = 0;
        if(left >= size) {
            res = f->drv->read_cb(f->drv, f->file_d, out + done, left, &got);
            if(res != LV_FS_RES_OK) return res;
            done += got;
            c->file_position += got;
            break;
        }
        res = f->drv->read_cb(f->drv, f->file_d, c->buffer, size, &got);
        if(res != LV_FS_RES_OK) return res;
        c->start = c->file_position;
        c->end = c->file_position + got;
        const uint32_t n = lv_min(int32_t(left), int32_t(got));
        std::memcpy(out + done, c->buffer, n);
        done += n;
        c->file_position += n;
        if(got < size) break; // the end of the file
    }
    if(br) *br = done;
    return LV_FS_RES_OK;
}

} // namespace

void lv_fs_drv_init(lv_fs_drv_t* drv) {
    std::memset(drv, 0, sizeof(*drv));
}

void lv_fs_drv_register(lv_fs_drv_t* drv) {
    LV_ASSERT_NULL(drv);
    for(lv_fs_drv_t*& slot : drivers) {
        if(slot && slot->letter == drv->letter) {
            slot = drv;
            return;
        }
    }
    for(lv_fs_drv_t*& slot : drivers) {
        if(!slot) {
            slot = drv;
            return;
        }
    }
    LV_ASSERT_MSG(false, "too many file-system drivers");
}

lv_fs_drv_t* lv_fs_get_drv(char letter) {
    for(lv_fs_drv_t* drv : drivers) {
        if(drv && drv->letter == letter) return drv;
    }
    return nullptr;
}

void lv_fs_deinit(void) {
    for(lv_fs_drv_t*& slot : drivers) slot = nullptr;
}

lv_fs_res_t lv_fs_open(lv_fs_file_t* file_p, const char* path, lv_fs_mode_t mode) {
    std::memset(file_p, 0, sizeof(*file_p));
    if(!path) return LV_FS_RES_INV_PARAM;
    char letter;
    const char* rest = split_path(path, &letter);
    lv_fs_drv_t* drv = lv_fs_get_drv(letter);
    if(!drv) return LV_FS_RES_NOT_EX;
    if(drv->ready_cb && !drv->ready_cb(drv)) return LV_FS_RES_HW_ERR;
    if(!drv->open_cb) return LV_FS_RES_NOT_IMP;
    void* file_d = drv->open_cb(drv, rest, mode);
    if(!file_d) return LV_FS_RES_UNKNOWN;
    file_p->file_d = file_d;
    file_p->drv = drv;
    if(drv->cache_size) {
        file_p->cache = static_cast<lv_fs_file_cache_t*>(lv_malloc_zeroed(sizeof(lv_fs_file_cache_t)));
        LV_ASSERT_MALLOC(file_p->cache);
        file_p->cache->buffer = static_cast<uint8_t*>(lv_malloc(drv->cache_size));
        LV_ASSERT_MALLOC(file_p->cache->buffer);
    }
    return LV_FS_RES_OK;
}

lv_fs_res_t lv_fs_close(lv_fs_file_t* file_p) {
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    lv_fs_res_t res = file_p->drv->close_cb ? file_p->drv->close_cb(file_p->drv, file_p->file_d) : LV_FS_RES_NOT_IMP;
    if(file_p->cache) {
        lv_free(file_p->cache->buffer);
        lv_free(file_p->cache);
    }
    std::memset(file_p, 0, sizeof(*file_p));
    return res;
}

lv_fs_res_t lv_fs_read(lv_fs_file_t* file_p, void* buf, uint32_t btr, uint32_t* br) {
    if(br) *br = 0;
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(!file_p->drv->read_cb) return LV_FS_RES_NOT_IMP;
    if(file_p->cache) return cached_read(file_p, static_cast<uint8_t*>(buf), btr, br);
    uint32_t got = 0;
    lv_fs_res_t res = file_p->drv->read_cb(file_p->drv, file_p->file_d, buf, btr, &got);
    if(br) *br = got;
    return res;
}

lv_fs_res_t lv_fs_write(lv_fs_file_t* file_p, const void* buf, uint32_t btw, uint32_t* bw) {
    if(bw) *bw = 0;
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(!file_p->drv->write_cb) return LV_FS_RES_NOT_IMP;
    if(file_p->cache) {
        lv_fs_file_cache_t* c = file_p->cache;
        c->start = c->end = 0;
        lv_fs_res_t res = driver_seek(file_p, c->file_position);
        if(res != LV_FS_RES_OK) return res;
        uint32_t put = 0;
        res = file_p->drv->write_cb(file_p->drv, file_p->file_d, buf, btw, &put);
        c->file_position += put;
        if(bw) *bw = put;
        return res;
    }
    uint32_t put = 0;
    lv_fs_res_t res = file_p->drv->write_cb(file_p->drv, file_p->file_d, buf, btw, &put);
    if(bw) *bw = put;
    return res;
}

lv_fs_res_t lv_fs_seek(lv_fs_file_t* file_p, uint32_t pos, lv_fs_whence_t whence) {
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(!file_p->drv->seek_cb) return LV_FS_RES_NOT_IMP;
    if(!file_p->cache) return file_p->drv->seek_cb(file_p->drv, file_p->file_d, pos, whence);
    lv_fs_file_cache_t* c = file_p->cache;
    switch(whence) {
    case LV_FS_SEEK_SET:
        c->file_position = pos;
        return LV_FS_RES_OK;
    case LV_FS_SEEK_CUR:
        c->file_position += pos;
        return LV_FS_RES_OK;
    case LV_FS_SEEK_END: {
        lv_fs_res_t res = file_p->drv->seek_cb(file_p->drv, file_p->file_d, pos, LV_FS_SEEK_END);
        if(res != LV_FS_RES_OK) return res;
        if(!file_p->drv->tell_cb) return LV_FS_RES_NOT_IMP;
        return file_p->drv->tell_cb(file_p->drv, file_p->file_d, &c->file_position);
    }
    default:
        return LV_FS_RES_INV_PARAM;
    }
}

lv_fs_res_t lv_fs_tell(lv_fs_file_t* file_p, uint32_t* pos) {
    *pos = 0;
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(file_p->cache) {
        *pos = file_p->cache->file_position;
        return LV_FS_RES_OK;
    }
    if(!file_p->drv->tell_cb) return LV_FS_RES_NOT_IMP;
    return file_p->drv->tell_cb(file_p->drv, file_p->file_d, pos);
}

lv_fs_res_t lv_fs_dir_open(lv_fs_dir_t* rddir_p, const char* path) {
    std::memset(rddir_p, 0, sizeof(*rddir_p));
    if(!path) return LV_FS_RES_INV_PARAM;
    char letter;
    const char* rest = split_path(path, &letter);
    lv_fs_drv_t* drv = lv_fs_get_drv(letter);
    if(!drv) return LV_FS_RES_NOT_EX;
    if(!drv->dir_open_cb) return LV_FS_RES_NOT_IMP;
    void* d = drv->dir_open_cb(drv, rest);
    if(!d) return LV_FS_RES_UNKNOWN;
    rddir_p->dir_d = d;
    rddir_p->drv = drv;
    return LV_FS_RES_OK;
}

lv_fs_res_t lv_fs_dir_read(lv_fs_dir_t* rddir_p, char* fn, uint32_t fn_len) {
    if(fn_len) fn[0] = 0;
    if(!rddir_p->drv) return LV_FS_RES_INV_PARAM;
    if(!rddir_p->drv->dir_read_cb) return LV_FS_RES_NOT_IMP;
    return rddir_p->drv->dir_read_cb(rddir_p->drv, rddir_p->dir_d, fn, fn_len);
}

lv_fs_res_t lv_fs_dir_close(lv_fs_dir_t* rddir_p) {
    if(!rddir_p->drv) return LV_FS_RES_INV_PARAM;
    lv_fs_res_t res =
        rddir_p->drv->dir_close_cb ? rddir_p->drv->dir_close_cb(rddir_p->drv, rddir_p->dir_d) : LV_FS_RES_NOT_IMP;
    std::memset(rddir_p, 0, sizeof(*rddir_p));
    return res;
}

const char* lv_fs_get_ext(const char* fn) {
    const size_t n = std::strlen(fn);
    for(size_t i = n; i > 0; i--) {
        if(fn[i - 1] == '.') return fn + i;
        if(fn[i - 1] == '/' || fn[i - 1] == '\\' || fn[i - 1] == ':') return "";
    }
    return "";
}
