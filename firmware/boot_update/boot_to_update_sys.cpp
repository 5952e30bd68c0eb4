// The loader's hardware and volumes: the card in polled mode and both FAT volumes, without the scheduler.

#include "boot_to_update_sys.h"

#include <fatfs_glue.h>
#include <teko_hal_clock.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_mpu.h>
#include <teko_hal_sdmmc.h>

#include <cstdlib>

namespace {

MountPoint* mount_point[2] = {nullptr, nullptr};

} // namespace

extern "C" {

void platform_boot_update_sys_init(void) {
    teko_hal_mpu_init_early();
    teko_hal_clock_init();
    teko_hal_interrupt_init();
    teko_hal_sdmmc_init(false);
    for(size_t lun = 0; lun < 2; lun++) {
        mount_point[lun] = static_cast<MountPoint*>(calloc(1, sizeof(MountPoint)));
        fatfs_init(mount_point[lun]->path, lun);
    }
}

void platform_boot_update_sys_deinit(void) {
    for(size_t lun = 0; lun < 2; lun++) {
        if(!mount_point[lun]) continue;
        fatfs_unlink_driver(mount_point[lun]->path);
        free(mount_point[lun]);
        mount_point[lun] = nullptr;
    }
}

bool platform_boot_update_mount_fs(void) {
    if(teko_hal_sdmmc_init_card() != TekoHalSdErrorNone) return false;
    for(MountPoint* point : mount_point) {
        if(f_mount(&point->fs, point->path, 1) != FR_OK) return false;
    }
    for(MountPoint* point : mount_point) {
        DWORD clusters = 0;
        FATFS* fs = nullptr;
        if(f_getfree(point->path, &clusters, &fs) != FR_OK) return false;
    }
    return true;
}

void platform_boot_exec_update(TekoString** out_update_config_path, bool* out_fs_mounted) {
    *out_update_config_path = nullptr;
    *out_fs_mounted = platform_boot_update_mount_fs();
    if(!*out_fs_mounted) return;
    platform_boot_run_stage(out_update_config_path);
}

void platform_boot_to_update(void) {
    platform_boot_update_sys_init();
    TekoString* config_path = nullptr;
    bool mounted = false;
    platform_boot_exec_update(&config_path, &mounted);
    if(mounted) {
        f_unmount(mount_point[1]->path);
        f_unmount(mount_point[0]->path);
    }
    platform_boot_update_sys_deinit();
    if(config_path) teko_string_free(config_path);
}

} // extern "C"
