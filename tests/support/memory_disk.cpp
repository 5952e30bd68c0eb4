#include "memory_disk.h"

MemoryDisk* MemoryDisk::current = nullptr;
const FatfsDiskDriver MemoryDisk::driver = {drv_initialize, drv_status, drv_read, drv_write, drv_ioctl};

DSTATUS MemoryDisk::drv_initialize(BYTE) {
    return current->status;
}

DSTATUS MemoryDisk::drv_status(BYTE) {
    return current->status;
}

DRESULT MemoryDisk::drv_read(BYTE, BYTE* buff, LBA_t sector, UINT count) {
    if(current->status & STA_NOINIT) return RES_NOTRDY;
    if(!current->transfer(false, sector, count)) return RES_ERROR;
    for(UINT i = 0; i < count; i++) current->read_sector(sector + i, buff + 512 * i);
    return RES_OK;
}

DRESULT MemoryDisk::drv_write(BYTE, const BYTE* buff, LBA_t sector, UINT count) {
    if(current->status & STA_NOINIT) return RES_NOTRDY;
    if(current->status & STA_PROTECT) return RES_WRPRT;
    if(!current->transfer(true, sector, count)) return RES_ERROR;
    for(UINT i = 0; i < count; i++) current->write_sector(sector + i, buff + 512 * i);
    return RES_OK;
}

DRESULT MemoryDisk::drv_ioctl(BYTE, BYTE cmd, void* buff) {
    if(current->status & STA_NOINIT) return RES_NOTRDY;
    if(current->fail_ioctl) return RES_ERROR;
    switch(cmd) {
    case CTRL_SYNC:
        return RES_OK;
    case GET_SECTOR_COUNT:
        *static_cast<LBA_t*>(buff) = current->sectors;
        return RES_OK;
    case GET_SECTOR_SIZE:
        *static_cast<WORD*>(buff) = 512;
        return RES_OK;
    case GET_BLOCK_SIZE:
        *static_cast<DWORD*>(buff) = 1;
        return RES_OK;
    default:
        return RES_PARERR;
    }
}
