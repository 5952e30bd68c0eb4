#pragma once

// The graphics layer's drive "C" over the storage service: every path without a drive letter, so storage paths
// ("/ext/...", "/bkp/...") work unchanged as image, font and animation sources.

#include <lvgl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LV_STORAGE_FS_LETTER 'C'
#define LV_STORAGE_FS_CACHE_SIZE 5120

extern lv_fs_drv_t lv_storage_fs_driver;

/** Opens the record "storage" (waiting for it) and registers the driver; once, from the GUI service's start. */
void lv_storage_driver_init(void);
/** Closes the record; the system never does, tests end with it (before lv_deinit). */
void lv_storage_driver_deinit(void);

#ifdef __cplusplus
}
#endif
