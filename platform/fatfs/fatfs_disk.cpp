// Drives bound to disk drivers; the layer's five disk calls dispatch to the driver of the physical drive.
#include "fatfs_internal.h"

namespace fatfs {
namespace {
struct Link {
    const FatfsDiskDriver* driver;
    // Passed back to the driver on each call, so one driver can serve several drives.
    BYTE lun;
};
// Indexed by physical drive number; a null driver marks a free slot.
Link links[FF_VOLUMES];

const Link* link_of(BYTE pdrv) {
    return pdrv < FF_VOLUMES && links[pdrv].driver != nullptr ? &links[pdrv] : nullptr;
}
} // namespace
} // namespace fatfs

using namespace fatfs;

extern "C" FRESULT fatfs_link_driver(const FatfsDiskDriver* driver, BYTE lun, char* path) {
    if(driver == nullptr || path == nullptr) return FR_INVALID_PARAMETER;
    // The lowest free slot is taken, and its index becomes the drive number.
    for(BYTE drive = 0; drive < FF_VOLUMES; drive++) {
        if(links[drive].driver != nullptr) continue;
        links[drive] = {driver, lun};
        // Writes 4 characters with the terminator, such as "1:/" for drive 1, so `path` must have
        // room for them.
        path[0] = static_cast<char>('0' + drive);
        path[1] = ':';
        path[2] = '/';
        path[3] = 0;
        return FR_OK;
    }
    return FR_INVALID_DRIVE;
}

extern "C" FRESULT fatfs_unlink_driver(const char* path) {
    const char* rest = path;
    int drive = path != nullptr ? path_drive(&rest) : -1;
    // If path_drive consumed nothing, the path names no drive and is refused, so no drive is
    // unlinked by default.
    if(drive < 0 || rest == path || links[drive].driver == nullptr) return FR_INVALID_DRIVE;
    // Unmounts while the driver is still bound; the slot is cleared afterwards.
    f_mount(nullptr, path, 0);
    links[drive] = {};
    return FR_OK;
}

extern "C" DSTATUS disk_initialize(BYTE pdrv) {
    const Link* link = link_of(pdrv);
    // An unbound drive reports "not initialised" here and in disk_status, while the transfer calls
    // answer RES_PARERR.
    return link != nullptr ? link->driver->disk_initialize(link->lun) : STA_NOINIT;
}

extern "C" DSTATUS disk_status(BYTE pdrv) {
    const Link* link = link_of(pdrv);
    return link != nullptr ? link->driver->disk_status(link->lun) : STA_NOINIT;
}

extern "C" DRESULT disk_read(BYTE pdrv, BYTE* buff, LBA_t sector, UINT count) {
    const Link* link = link_of(pdrv);
    return link != nullptr ? link->driver->disk_read(link->lun, buff, sector, count) : RES_PARERR;
}

extern "C" DRESULT disk_write(BYTE pdrv, const BYTE* buff, LBA_t sector, UINT count) {
    const Link* link = link_of(pdrv);
    return link != nullptr ? link->driver->disk_write(link->lun, buff, sector, count) : RES_PARERR;
}

extern "C" DRESULT disk_ioctl(BYTE pdrv, BYTE cmd, void* buff) {
    const Link* link = link_of(pdrv);
    return link != nullptr ? link->driver->disk_ioctl(link->lun, cmd, buff) : RES_PARERR;
}
