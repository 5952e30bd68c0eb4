#pragma once

// Files: drivers registered by drive letter ("C:/path"); a path without a drive goes to drive "C". A driver
// may ask for a read cache of its own size, which serves small reads from one block.

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LV_FS_DEFAULT_DRIVE_LETTER 'C'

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
    LV_FS_SEEK_END = 2,
} lv_fs_whence_t;

typedef struct lv_fs_drv_t lv_fs_drv_t;
struct lv_fs_drv_t {
    char letter;
    uint32_t cache_size; /**< bytes of the read cache of each open file; 0 for none */
    bool (*ready_cb)(lv_fs_drv_t* drv);
    void* (*open_cb)(lv_fs_drv_t* drv, const char* path, lv_fs_mode_t mode);
    lv_fs_res_t (*close_cb)(lv_fs_drv_t* drv, void* file_p);
    lv_fs_res_t (*read_cb)(lv_fs_drv_t* drv, void* file_p, void* buf, uint32_t btr, uint32_t* br);
    lv_fs_res_t (*write_cb)(lv_fs_drv_t* drv, void* file_p, const void* buf, uint32_t btw, uint32_t* bw);
    lv_fs_res_t (*seek_cb)(lv_fs_drv_t* drv, void* file_p, uint32_t pos, lv_fs_whence_t whence);
    lv_fs_res_t (*tell_cb)(lv_fs_drv_t* drv, void* file_p, uint32_t* pos_p);
    void* (*dir_open_cb)(lv_fs_drv_t* drv, const char* path);
    lv_fs_res_t (*dir_read_cb)(lv_fs_drv_t* drv, void* rddir_p, char* fn, uint32_t fn_len);
    lv_fs_res_t (*dir_close_cb)(lv_fs_drv_t* drv, void* rddir_p);
    void* user_data;
};

typedef struct {
    uint32_t start; /**< file position of the first cached byte */
    uint32_t end; /**< one past the last cached byte; start == end: empty */
    uint32_t file_position; /**< where the reader is, as the file's user sees it */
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
/** The driver must outlive its registration; a second driver of a letter replaces the first. */
void lv_fs_drv_register(lv_fs_drv_t* drv);
lv_fs_drv_t* lv_fs_get_drv(char letter);
/** Forgets every driver (lv_deinit). */
void lv_fs_deinit(void);

lv_fs_res_t lv_fs_open(lv_fs_file_t* file_p, const char* path, lv_fs_mode_t mode);
lv_fs_res_t lv_fs_close(lv_fs_file_t* file_p);
lv_fs_res_t lv_fs_read(lv_fs_file_t* file_p, void* buf, uint32_t btr, uint32_t* br);
lv_fs_res_t lv_fs_write(lv_fs_file_t* file_p, const void* buf, uint32_t btw, uint32_t* bw);
lv_fs_res_t lv_fs_seek(lv_fs_file_t* file_p, uint32_t pos, lv_fs_whence_t whence);
lv_fs_res_t lv_fs_tell(lv_fs_file_t* file_p, uint32_t* pos);
lv_fs_res_t lv_fs_dir_open(lv_fs_dir_t* rddir_p, const char* path);
lv_fs_res_t lv_fs_dir_read(lv_fs_dir_t* rddir_p, char* fn, uint32_t fn_len);
lv_fs_res_t lv_fs_dir_close(lv_fs_dir_t* rddir_p);
/** The extension of a path ("image" of "C:/a/b.image"), or "" without one. */
const char* lv_fs_get_ext(const char* fn);

#ifdef __cplusplus
}
#endif
