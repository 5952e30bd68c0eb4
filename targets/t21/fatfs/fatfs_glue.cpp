#include "fatfs_glue.h"

#include <core/check.h>

#include <teko_hal_sdmmc.h>

namespace {

DSTATUS driver_initialize(BYTE) {
    // The medium was brought up by the storage service before the drives were mounted.
    return 0;
}

DSTATUS driver_status(BYTE) {
    return teko_hal_sd_alive() ? 0 : STA_NOINIT;
}

DRESULT driver_read(BYTE, BYTE* buff, LBA_t sector, UINT count) {
    return teko_hal_sdmmc_read_blocks(buff, sector, count, FATFS_DISK_TIMEOUT_MS) == TekoHalSdErrorNone ? RES_OK
                                                                                                        : RES_ERROR;
}

DRESULT driver_write(BYTE, const BYTE* buff, LBA_t sector, UINT count) {
    return teko_hal_sdmmc_write_blocks(buff, sector, count, FATFS_DISK_TIMEOUT_MS) == TekoHalSdErrorNone ? RES_OK
                                                                                                         : RES_ERROR;
}

DRESULT driver_ioctl(BYTE, BYTE cmd, void* buff) {
    if(!teko_hal_sd_alive()) return RES_NOTRDY;
    if(cmd == CTRL_SYNC) return RES_OK;
    if(cmd > GET_BLOCK_SIZE) return RES_PARERR;
    TekoHalSdInfo info;
    if(teko_hal_sdmmc_get_card_info(&info) != TekoHalSdErrorNone) return RES_NOTRDY;
    switch(cmd) {
    case GET_SECTOR_COUNT:
        *static_cast<LBA_t*>(buff) = info.logical_block_count;
        break;
    case GET_SECTOR_SIZE:
        *static_cast<WORD*>(buff) = static_cast<WORD>(info.logical_block_size);
        break;
    default:
        *static_cast<DWORD*>(buff) = info.logical_block_size;
        break;
    }
    return RES_OK;
}

} // namespace

extern "C" {

const FatfsDiskDriver sd_fatfs_driver = {
    driver_initialize, driver_status, driver_read, driver_write, driver_ioctl,
};

void fatfs_init(char* path, size_t logical_unit_number) {
    teko_check(path);
    teko_check(fatfs_link_driver(&sd_fatfs_driver, static_cast<BYTE>(logical_unit_number), path) == FR_OK);
}

} // extern "C"
