/*
 * Routes file and directory calls to drivers registered under a drive letter, and adds an optional
 * read cache per open file. Opening picks the driver from the path prefix and stores it in the
 * handle, and later calls go through that handle until close clears it. With a cache there are two
 * positions: the one the caller sees and the one the driver is at. Seeks mostly move just the
 * first, and the driver catches up when data is next read or written. Errors come back as result
 * codes, while null handles and failed allocations are caught by assertions.
 */
#include "lv_private.h"

#include <string.h>

namespace {

constexpr uint32_t kMaxDrivers = 8;
// Pointers to the callers' driver structures, not copies, so a driver must outlive its
// registration and the files opened through it. A null slot is free.
lv_fs_drv_t* g_drivers[kMaxDrivers];

bool has_drive_prefix(const char* path) {
    return path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':';
}

// Brings the driver to pos and skips the call if it is already there, which saves a seek on
// sequential reads. A new cache is zeroed, so a fresh file counts as being at 0.
lv_fs_res_t driver_seek(lv_fs_file_t* file, uint32_t pos) {
    lv_fs_file_cache_t* cache = file->cache;
    if(cache->drv_position == pos) return LV_FS_RES_OK;
    const lv_fs_res_t res = file->drv->seek_cb(file->drv, file->file_d, pos, LV_FS_SEEK_SET);
    // Unknown after a failed seek: the next access seeks again.
    cache->drv_position = res == LV_FS_RES_OK ? pos : UINT32_MAX;
    return res;
}

// Reads at the driver's side of the cache, keeping the driver position in step.
lv_fs_res_t driver_read_at(lv_fs_file_t* file, uint32_t pos, void* buf, uint32_t btr, uint32_t* br) {
    *br = 0;
    lv_fs_res_t res = driver_seek(file, pos);
    if(res != LV_FS_RES_OK) return res;
    res = file->drv->read_cb(file->drv, file->file_d, buf, btr, br);
    // A failed read may have moved the driver by an unknown amount, so the position is marked
    // unknown and the next access seeks.
    file->cache->drv_position = res == LV_FS_RES_OK ? pos + *br : UINT32_MAX;
    return res;
}

// Serves bytes from the window [start, end) and refills it when the position falls outside. With a
// cache of 100 and a file of 250, reading 30 bytes loads 0..99. Reading 150 more copies 70 from
// the window, loads 100..199 and copies 80. A further read of 90 gets 20, then the last 50, and
// returns 70 with LV_FS_RES_OK.
lv_fs_res_t cached_read(lv_fs_file_t* file, uint8_t* buf, uint32_t btr, uint32_t* br) {
    lv_fs_file_cache_t* cache = file->cache;
    const uint32_t size = file->drv->cache_size;
    uint32_t done = 0;
    bool at_end = false;
    while(done < btr) {
        const uint32_t pos = cache->file_position;
        if(pos >= cache->start && pos < cache->end) {
            const uint32_t n = lv_min(int32_t(cache->end - pos), int32_t(btr - done));
            memcpy(buf + done, cache->buffer + (pos - cache->start), n);
            done += n;
            cache->file_position += n;
            continue;
        }
        // The last refill came up short and its bytes are used up, so the file has ended; asking
        // the driver again would gain nothing.
        if(at_end) break;
        const uint32_t left = btr - done;
        uint32_t got = 0;
        if(left >= size) {
            // Larger than the cache: straight into the caller's buffer.
            const lv_fs_res_t res = driver_read_at(file, pos, buf + done, left, &got);
            // Bytes that arrived before an error still count, both in the result and in the
            // position.
            done += got;
            cache->file_position += got;
            *br = done;
            return res;
        }
        if(!cache->buffer) {
            cache->buffer = static_cast<uint8_t*>(lv_malloc(size));
            LV_ASSERT_MALLOC(cache->buffer);
        }
        // The window is emptied before the buffer is overwritten, so a failed refill cannot leave
        // it describing bytes that are gone.
        cache->start = cache->end = pos;
        const lv_fs_res_t res = driver_read_at(file, pos, cache->buffer, size, &got);
        if(res != LV_FS_RES_OK) {
            cache->end = cache->start;
            *br = done;
            return res;
        }
        cache->end = pos + got;
        // A short refill marks the end of the file, but the loop goes round once more to copy what
        // did arrive.
        at_end = got < size;
    }
    *br = done;
    return LV_FS_RES_OK;
}

} // namespace

extern "C" {

void lv_fs_drv_init(lv_fs_drv_t* drv) {
    LV_ASSERT_NULL(drv);
    memset(drv, 0, sizeof(*drv));
}

// A driver with a letter already in use takes over that slot. Files opened earlier keep the old
// driver, since their handles point to it directly. This pass must finish before a free slot is
// taken, or one letter could occupy two slots.
void lv_fs_drv_register(lv_fs_drv_t* drv) {
    LV_ASSERT_NULL(drv);
    for(lv_fs_drv_t*& slot : g_drivers) {
        if(slot && slot->letter == drv->letter) {
            slot = drv;
            return;
        }
    }
    for(lv_fs_drv_t*& slot : g_drivers) {
        if(!slot) {
            slot = drv;
            return;
        }
    }
    LV_ASSERT_MSG(false, "too many file-system drivers");
}

lv_fs_drv_t* lv_fs_get_drv(char letter) {
    for(lv_fs_drv_t* drv : g_drivers) {
        if(drv && drv->letter == letter) return drv;
    }
    return nullptr;
}

bool lv_fs_is_ready(char letter) {
    lv_fs_drv_t* drv = lv_fs_get_drv(letter);
    if(!drv) return false;
    // A driver without a ready callback counts as ready.
    return !drv->ready_cb || drv->ready_cb(drv);
}

void lv_fs_deinit(void) {
    // Only the table is cleared; the drivers belong to their callers and open files are left as
    // they are.
    memset(g_drivers, 0, sizeof(g_drivers));
}

lv_fs_res_t lv_fs_open(lv_fs_file_t* file_p, const char* path, lv_fs_mode_t mode) {
    LV_ASSERT_NULL(file_p);
    // Cleared before any check, so after a failed open the handle has no driver and the other
    // calls reject it.
    file_p->file_d = nullptr;
    file_p->drv = nullptr;
    file_p->cache = nullptr;
    if(!path) return LV_FS_RES_INV_PARAM;
    const bool prefixed = has_drive_prefix(path);
    lv_fs_drv_t* drv = lv_fs_get_drv(prefixed ? path[0] : LV_FS_DEFAULT_DRIVE_LETTER);
    if(!drv) {
        LV_LOG_WARN("no driver for '%s'", path);
        return LV_FS_RES_NOT_EX;
    }
    if(drv->ready_cb && !drv->ready_cb(drv)) return LV_FS_RES_HW_ERR;
    if(!drv->open_cb) return LV_FS_RES_NOT_IMP;
    // The driver sees the path without its prefix: "S:/a.txt" arrives as "/a.txt". A path with no
    // prefix goes unchanged to the default drive.
    void* file_d = drv->open_cb(drv, prefixed ? path + 2 : path, mode);
    if(!file_d) return LV_FS_RES_UNKNOWN;
    file_p->file_d = file_d;
    file_p->drv = drv;
    // Only the bookkeeping is allocated here. The data buffer waits for the first read smaller
    // than the cache, so files read in large pieces never need it.
    if(drv->cache_size) {
        file_p->cache = static_cast<lv_fs_file_cache_t*>(lv_malloc_zeroed(sizeof(lv_fs_file_cache_t)));
        LV_ASSERT_MALLOC(file_p->cache);
    }
    return LV_FS_RES_OK;
}

// The handle is released and cleared even if the driver reports an error, so a failed close cannot
// be retried: a second call returns LV_FS_RES_INV_PARAM.
lv_fs_res_t lv_fs_close(lv_fs_file_t* file_p) {
    LV_ASSERT_NULL(file_p);
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    const lv_fs_res_t res =
        file_p->drv->close_cb ? file_p->drv->close_cb(file_p->drv, file_p->file_d) : LV_FS_RES_NOT_IMP;
    if(file_p->cache) {
        lv_free(file_p->cache->buffer);
        lv_free(file_p->cache);
    }
    file_p->file_d = nullptr;
    file_p->drv = nullptr;
    file_p->cache = nullptr;
    return res;
}

lv_fs_res_t lv_fs_read(lv_fs_file_t* file_p, void* buf, uint32_t btr, uint32_t* br) {
    LV_ASSERT_NULL(file_p);
    uint32_t dummy;
    if(!br) br = &dummy;
    *br = 0;
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(!file_p->drv->read_cb) return LV_FS_RES_NOT_IMP;
    // Tested before buf, so a read of zero bytes succeeds even with a null buffer.
    if(btr == 0) return LV_FS_RES_OK;
    if(!buf) return LV_FS_RES_INV_PARAM;
    if(file_p->cache) return cached_read(file_p, static_cast<uint8_t*>(buf), btr, br);
    return file_p->drv->read_cb(file_p->drv, file_p->file_d, buf, btr, br);
}

lv_fs_res_t lv_fs_write(lv_fs_file_t* file_p, const void* buf, uint32_t btw, uint32_t* bw) {
    LV_ASSERT_NULL(file_p);
    uint32_t dummy;
    if(!bw) bw = &dummy;
    *bw = 0;
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(!file_p->drv->write_cb) return LV_FS_RES_NOT_IMP;
    lv_fs_file_cache_t* cache = file_p->cache;
    if(!cache) return file_p->drv->write_cb(file_p->drv, file_p->file_d, buf, btw, bw);
    // What the cache holds may be overwritten: drop it.
    cache->start = cache->end = 0;
    // Cached reads run ahead of the caller. After reading 10 bytes through a cache of 100 the
    // driver may stand at 100, yet the write belongs at 10.
    lv_fs_res_t res = driver_seek(file_p, cache->file_position);
    if(res != LV_FS_RES_OK) return res;
    res = file_p->drv->write_cb(file_p->drv, file_p->file_d, buf, btw, bw);
    // A partial write advances the position by what was written, even when the driver reports an
    // error.
    cache->file_position += *bw;
    cache->drv_position = res == LV_FS_RES_OK ? cache->file_position : UINT32_MAX;
    return res;
}

// Without a cache the driver does the seek. With one, SET and CUR only store the new position, so
// a bad offset is not noticed until the next read or write.
lv_fs_res_t lv_fs_seek(lv_fs_file_t* file_p, uint32_t pos, lv_fs_whence_t whence) {
    LV_ASSERT_NULL(file_p);
    if(!file_p->drv) return LV_FS_RES_INV_PARAM;
    if(!file_p->drv->seek_cb) return LV_FS_RES_NOT_IMP;
    lv_fs_file_cache_t* cache = file_p->cache;
    if(!cache) return file_p->drv->seek_cb(file_p->drv, file_p->file_d, pos, whence);
    switch(whence) {
    case LV_FS_SEEK_SET:
        cache->file_position = pos;
        return LV_FS_RES_OK;
    case LV_FS_SEEK_CUR:
        // Unsigned addition wraps, so a negative offset cast to uint32_t moves back: 100 plus
        // uint32_t(-20) is 80.
        cache->file_position += pos;
        return LV_FS_RES_OK;
    case LV_FS_SEEK_END: {
        // Only the driver knows the size.
        lv_fs_res_t res = file_p->drv->seek_cb(file_p->drv, file_p->file_d, pos, LV_FS_SEEK_END);
        // The driver has moved, but where to is not known until tell succeeds. If a step below
        // fails, the caller's position is unchanged and the next access seeks.
        cache->drv_position = UINT32_MAX;
        if(res != LV_FS_RES_OK) return res;
        if(!file_p->drv->tell_cb) return LV_FS_RES_NOT_IMP;
        uint32_t at = 0;
        res = file_p->drv->tell_cb(file_p->drv, file_p->file_d, &at);
        if(res != LV_FS_RES_OK) return res;
        cache->file_position = cache->drv_position = at;
        return LV_FS_RES_OK;
    }
    }
    return LV_FS_RES_INV_PARAM;
}

// With a cache the driver's own position may be ahead of the caller's, so the answer comes from
// the cache and no tell callback is needed.
lv_fs_res_t lv_fs_tell(lv_fs_file_t* file_p, uint32_t* pos) {
    LV_ASSERT_NULL(file_p);
    LV_ASSERT_NULL(pos);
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
    LV_ASSERT_NULL(rddir_p);
    rddir_p->dir_d = nullptr;
    rddir_p->drv = nullptr;
    if(!path) return LV_FS_RES_INV_PARAM;
    const bool prefixed = has_drive_prefix(path);
    lv_fs_drv_t* drv = lv_fs_get_drv(prefixed ? path[0] : LV_FS_DEFAULT_DRIVE_LETTER);
    if(!drv) return LV_FS_RES_NOT_EX;
    if(drv->ready_cb && !drv->ready_cb(drv)) return LV_FS_RES_HW_ERR;
    if(!drv->dir_open_cb) return LV_FS_RES_NOT_IMP;
    void* dir_d = drv->dir_open_cb(drv, prefixed ? path + 2 : path);
    if(!dir_d) return LV_FS_RES_UNKNOWN;
    rddir_p->dir_d = dir_d;
    rddir_p->drv = drv;
    return LV_FS_RES_OK;
}

lv_fs_res_t lv_fs_dir_read(lv_fs_dir_t* rddir_p, char* fn, uint32_t fn_len) {
    LV_ASSERT_NULL(rddir_p);
    if(!fn || fn_len == 0) return LV_FS_RES_INV_PARAM;
    // Emptied before the driver is checked, so the caller finds a valid empty string on the errors
    // below.
    fn[0] = '\0';
    if(!rddir_p->drv) return LV_FS_RES_INV_PARAM;
    if(!rddir_p->drv->dir_read_cb) return LV_FS_RES_NOT_IMP;
    return rddir_p->drv->dir_read_cb(rddir_p->drv, rddir_p->dir_d, fn, fn_len);
}

lv_fs_res_t lv_fs_dir_close(lv_fs_dir_t* rddir_p) {
    LV_ASSERT_NULL(rddir_p);
    if(!rddir_p->drv) return LV_FS_RES_INV_PARAM;
    const lv_fs_res_t res =
        rddir_p->drv->dir_close_cb ? rddir_p->drv->dir_close_cb(rddir_p->drv, rddir_p->dir_d) : LV_FS_RES_NOT_IMP;
    rddir_p->dir_d = nullptr;
    rddir_p->drv = nullptr;
    return res;
}

// Returns a pointer into fn, just after the last dot of the last path component. "a.tar.gz" gives
// "gz"; "dir.d/file" gives an empty string, because a separator discards the dots before it.
const char* lv_fs_get_ext(const char* fn) {
    LV_ASSERT_NULL(fn);
    const char* dot = nullptr;
    for(const char* p = fn; *p; p++) {
        if(*p == '.') dot = p;
        if(*p == '/' || *p == '\\') dot = nullptr;
    }
    return dot ? dot + 1 : "";
}

} // extern "C"
