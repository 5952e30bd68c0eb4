#pragma once

// Files: drivers registered by drive letter; a path "X:..." goes to drive X, any other path to the default
// drive. A driver with a cache size gets a read cache of that many bytes per open file.

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The drive of paths that name none. */
#define LV_FS_DEFAULT_DRIVE_LETTER 'C'
#define LV_FS_MAX_PATH_LENGTH 256

typedef enum {
    LV_FS_RES_OK = 0,
    LV_FS_RES_HW_ERR,
    LV_FS_RES_FS_ERR,
    LV_FS_RES_NOT_EX,
    LV_FS_RES_FULL,
    LV_FS_RES_LOCKED,
    LV_FS_RES_DENIED,
    LV_FS_RES_BUSY,
    LV_FS_RES_TOUT,
    LV_FS_RES_NOT_IMP,
    LV_FS_RES_OUT_OF_MEM,
    LV_FS_RES_INV_PARAM,
    LV_FS_RES_UNKNOWN,
} lv_fs_res_t;

typedef enum {
    LV_FS_MODE_WR = 0x01,
    LV_FS_MODE_RD = 0x02,
} lv_fs_mode_t;

typedef enum {
    LV_FS_SEEK_SET = 0,
    LV_FS_SEEK_CUR = 1,
    /** `pos` bytes before the end. */
    LV_FS_SEEK_END = 2,
} lv_fs_whence_t;

typedef struct lv_fs_drv_t lv_fs_drv_t;
struct lv_fs_drv_t {
    char letter;
    uint32_t cache_size; /**< bytes of read cache per open file; 0 for none */
    bool (*ready_cb)(lv_fs_drv_t* drv);
    /** The driver's file handle, or null when the file cannot be opened. */
    void* (*open_cb)(lv_fs_drv_t* drv, const char* path, lv_fs_mode_t mode);
    lv_fs_res_t (*close_cb)(lv_fs_drv_t* drv, void* file_p);
    lv_fs_res_t (*read_cb)(lv_fs_drv_t* drv, void* file_p, void* buf, uint32_t btr, uint32_t* br);
    lv_fs_res_t (*write_cb)(lv_fs_drv_t* drv, void* file_p, const void* buf, uint32_t btw, uint32_t* bw);
    lv_fs_res_t (*seek_cb)(lv_fs_drv_t* drv, void* file_p, uint32_t pos, lv_fs_whence_t whence);
    lv_fs_res_t (*tell_cb)(lv_fs_drv_t* drv, void* file_p, uint32_t* pos_p);
    void* (*dir_open_cb)(lv_fs_drv_t* drv, const char* path);
    /** The next name into `fn`; an empty name after the last. */
    lv_fs_res_t (*dir_read_cb)(lv_fs_drv_t* drv, void* rddir_p, char* fn, uint32_t fn_len);
    lv_fs_res_t (*dir_close_cb)(lv_fs_drv_t* drv, void* rddir_p);
    void* user_data;
};

typedef struct {
    uint32_t start; /**< file offset of the cache's first byte */
    uint32_t end; /**< one past its last byte; start == end: empty */
    uint32_t file_position; /**< where the caller reads next */
    uint32_t drv_position; /**< where the driver's handle stands */
    uint8_t* buffer;
} lv_fs_file_cache_t;

typedef struct {
    void* file_d;
    lv_fs_drv_t* drv;
    lv_fs_file_cache_t* cache;
} lv_fs_file_t;

typedef struct {
    void* dir_d;
    lv_fs_drv_t* drv;
} lv_fs_dir_t;

void lv_fs_drv_init(lv_fs_drv_t* drv);
/** The driver record must live while registered; a second driver of the same letter replaces the first. */
void lv_fs_drv_register(lv_fs_drv_t* drv);
lv_fs_drv_t* lv_fs_get_drv(char letter);
bool lv_fs_is_ready(char letter);

lv_fs_res_t lv_fs_open(lv_fs_file_t* file_p, const char* path, lv_fs_mode_t mode);
lv_fs_res_t lv_fs_close(lv_fs_file_t* file_p);
/** `br` (may be null) gets the bytes read; fewer than asked only at the end of the file or on an error. */
lv_fs_res_t lv_fs_read(lv_fs_file_t* file_p, void* buf, uint32_t btr, uint32_t* br);
lv_fs_res_t lv_fs_write(lv_fs_file_t* file_p, const void* buf, uint32_t btw, uint32_t* bw);
lv_fs_res_t lv_fs_seek(lv_fs_file_t* file_p, uint32_t pos, lv_fs_whence_t whence);
lv_fs_res_t lv_fs_tell(lv_fs_file_t* file_p, uint32_t* pos);
lv_fs_res_t lv_fs_dir_open(lv_fs_dir_t* rddir_p, const char* path);
lv_fs_res_t lv_fs_dir_read(lv_fs_dir_t* rddir_p, char* fn, uint32_t fn_len);
lv_fs_res_t lv_fs_dir_close(lv_fs_dir_t* rddir_p);

/** The extension after the last '.' of the last path component, or "". */
const char* lv_fs_get_ext(const char* fn);

/** Forgets every driver (part of lv_deinit). */
void lv_fs_deinit(void);

#ifdef __cplusplus
}
#endif
