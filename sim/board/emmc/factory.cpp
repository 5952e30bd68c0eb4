/*
 * Partitions and formats the attached card by giving the FAT layer a small disk driver over the
 * raw block functions, so the card's command state machine is not involved. sim_emmc_board_setup()
 * ties it together: it prepares the folders, attaches the image and lays the card out only when
 * the image is new.
 */
#include "sim_emmc_factory.h"

#include "sim_emmc.h"

#include <fatfs.h>

#include <sys/stat.h>

#include <cerrno>

#include <string>

namespace {

// 524288 sectors of 512 bytes, which is 256 MiB.
constexpr LBA_t kBackupSectors = 0x80000;

// The drive number is ignored here and below: both logical drives sit on the one attached card.
DSTATUS raw_initialize(BYTE) {
    return sim_emmc_config() ? 0 : STA_NOINIT;
}
DSTATUS raw_status(BYTE lun) {
    return raw_initialize(lun);
}
DRESULT raw_read(BYTE, BYTE* buff, LBA_t sector, UINT count) {
    return sim_emmc_raw_read(sector, count, buff) ? RES_OK : RES_ERROR;
}
DRESULT raw_write(BYTE, const BYTE* buff, LBA_t sector, UINT count) {
    return sim_emmc_raw_write(sector, count, buff) ? RES_OK : RES_ERROR;
}
DRESULT raw_ioctl(BYTE, BYTE cmd, void* buff) {
    const SimEmmcConfig* card = sim_emmc_config();
    if(!card) return RES_NOTRDY;
    switch(cmd) {
    // Nothing to flush, as raw_write() has already handed its sectors to the card.
    case CTRL_SYNC:
        return RES_OK;
    case GET_SECTOR_COUNT:
        *static_cast<LBA_t*>(buff) = card->block_count;
        return RES_OK;
    case GET_SECTOR_SIZE:
        *static_cast<WORD*>(buff) = 512;
        return RES_OK;
    // The erase block is given in sectors, so this means 256 KiB.
    case GET_BLOCK_SIZE:
        *static_cast<DWORD*>(buff) = 512;
        return RES_OK;
    default:
        return RES_PARERR;
    }
}

const FatfsDiskDriver kRawDriver = {raw_initialize, raw_status, raw_read, raw_write, raw_ioctl};

} // namespace

extern "C" bool sim_emmc_make_factory_card(void) {
    return sim_emmc_make_card_layout(kBackupSectors);
}

extern "C" bool sim_emmc_make_card_layout(uint32_t backup_sectors) {
    const SimEmmcConfig* card = sim_emmc_config();
    // Partition 2 needs at least one sector, and the subtraction below must not wrap. The default
    // card leaves it 8388608 - 524288 = 7864320 sectors.
    if(!card || card->block_count <= backup_sectors) return false;
    char drive0[4];
    char drive1[4];
    if(fatfs_link_driver(&kRawDriver, 0, drive0) != FR_OK) return false;
    if(fatfs_link_driver(&kRawDriver, 1, drive1) != FR_OK) {
        fatfs_unlink_driver(drive0);
        return false;
    }
    BYTE work[512];
    const LBA_t table[4] = {backup_sectors, card->block_count - backup_sectors, 0, 0};
    MKFS_PARM parm{};
    parm.fmt = FM_EXFAT;
    FATFS fs0{};
    FATFS fs1{};
    // Each step needs the one before it, and the chain stops at the first failure. Mounting with 1
    // reads the volume at once, so a bad format shows up here.
    bool ok = f_fdisk(0, table, work) == FR_OK && f_mkfs(drive0, &parm, work, sizeof(work)) == FR_OK &&
              f_mkfs(drive1, &parm, work, sizeof(work)) == FR_OK && f_mount(&fs0, drive0, 1) == FR_OK &&
              f_mount(&fs1, drive1, 1) == FR_OK && f_setlabel("0:Velmora SD") == FR_OK &&
              f_setlabel("1:Velmora SD") == FR_OK;
    // Runs after a failure too. The FAT layer holds pointers to fs0 and fs1, so they must be
    // unmounted before they go out of scope.
    f_unmount(drive0);
    f_unmount(drive1);
    fatfs_unlink_driver(drive0);
    fatfs_unlink_driver(drive1);
    return ok;
}

extern "C" bool sim_emmc_board_setup(const char* state_folder, const SimEmmcConfig* config) {
    const std::string state = state_folder;
    const std::string image = state + "/emmc.img";
    const std::string files = state + "/fat";
    struct stat st {};
    // Has to be found out before attaching, which creates the image. An existing image keeps its
    // contents.
    const bool fresh = stat(image.c_str(), &st) != 0;
    if(mkdir(files.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if(!sim_emmc_attach(image.c_str(), config)) return false;
    // The FAT layer needs its host root before the card can be formatted.
    fatfs_host_set_root(files.c_str());
    return !fresh || sim_emmc_make_factory_card();
}
