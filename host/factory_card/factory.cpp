/*
 * Prepares the simulator's card for a state folder and can give it the factory layout. A small
 * FatFs disk driver passes sector reads and writes straight to the attached card, and
 * sim_emmc_make_card_layout uses it to partition, format and label two volumes.
 * sim_emmc_board_setup drives the whole: it decides whether an image is new, saves older files,
 * sets the FAT layer's host root, attaches the image, and for a new one makes the layout and
 * copies the factory files. Failures leave their reason in one shared string that the next set-up
 * clears.
 */
#include "sim_emmc_factory.h"

#include "sim_emmc.h"

#include <fatfs.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <string>

namespace {

// With sectors of 512 bytes this is 524288 * 512 bytes, or 256 MiB.
constexpr LBA_t kBackupSectors = 0x80000;

// The drive number is ignored in this driver: both linked drives lead to the same attached card,
// which counts as ready once it has a configuration.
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
    case CTRL_SYNC:
        return RES_OK;
    case GET_SECTOR_COUNT:
        *static_cast<LBA_t*>(buff) = card->block_count;
        return RES_OK;
    case GET_SECTOR_SIZE:
        *static_cast<WORD*>(buff) = 512;
        return RES_OK;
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
    // Equality is refused too, since it would leave no sectors for partition 2.
    if(!card || card->block_count <= backup_sectors) return false;
    char drive0[4];
    char drive1[4];
    if(fatfs_link_driver(&kRawDriver, 0, drive0) != FR_OK) return false;
    if(fatfs_link_driver(&kRawDriver, 1, drive1) != FR_OK) {
        // The first link must be undone here, as the common clean-up below is not reached.
        fatfs_unlink_driver(drive0);
        return false;
    }
    BYTE work[512];
    // Sizes in sectors, ended by a zero: a card of 0x100000 sectors with 0x80000 for the backup
    // gives two equal partitions. FatFs reads an entry of 100 or less as a percentage of the
    // drive, so a tiny backup_sectors would mean something else.
    const LBA_t table[4] = {backup_sectors, card->block_count - backup_sectors, 0, 0};
    MKFS_PARM parm{};
    parm.fmt = FM_EXFAT;
    FATFS fs0{};
    FATFS fs1{};
    // The chain stops at the first failure. Mounting with option 1 reads the new volume at once,
    // so a bad format shows up here, before the labels are set.
    bool ok = f_fdisk(0, table, work) == FR_OK && f_mkfs(drive0, &parm, work, sizeof(work)) == FR_OK &&
              f_mkfs(drive1, &parm, work, sizeof(work)) == FR_OK && f_mount(&fs0, drive0, 1) == FR_OK &&
              f_mount(&fs1, drive1, 1) == FR_OK && f_setlabel("0:Velmora SD") == FR_OK &&
              f_setlabel("1:Velmora SD") == FR_OK;
    // Done after a failure as well: FatFs keeps pointers to fs0 and fs1, which end with this
    // function.
    f_unmount(drive0);
    f_unmount(drive1);
    fatfs_unlink_driver(drive0);
    fatfs_unlink_driver(drive1);
    return ok;
}

namespace {

std::string g_setup_error;

// Returns false so that a caller can record the reason and fail in one statement.
bool fail(const std::string& what, const std::string& path, int error) {
    g_setup_error = what + " " + path + ": " + std::strerror(error);
    return false;
}

// True when the folder holds nothing but empty folders.
bool only_empty_folders(const std::string& path) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(path, error), end;
    // A missing folder counts as empty, because there is nothing to save; any other error counts
    // as content, so that the folder is moved rather than formatted over.
    if(error) return error == std::errc::no_such_file_or_directory;
    for(; it != end; it.increment(error)) {
        // is_directory follows links, so the separate symlink test is what makes a link to a
        // folder count as content.
        if(error || !it->is_directory(error) || it->is_symlink(error)) return false;
    }
    return !error;
}

// Formatting empties the volumes' folders; what a person keeps there goes to a free name beside them instead.
bool keep_files(const std::string& state, const std::string& files) {
    if(only_empty_folders(files)) return true;
    for(int n = 1; n < 10000; n++) {
        const std::string kept = state + "/fat-kept-" + std::to_string(n);
        struct stat st {};
        // lstat sees a dangling link too, so its name counts as taken. With fat-kept-1 present,
        // the files go to fat-kept-2.
        if(lstat(kept.c_str(), &st) == 0) continue;
        if(rename(files.c_str(), kept.c_str()) != 0) return fail("cannot move aside", files, errno);
        std::fprintf(stderr, "sim: no card image: the files of its volumes were moved to %s\n", kept.c_str());
        return true;
    }
    return fail("cannot move aside", files, EEXIST);
}

// True when the image's first sector (where every card has its partition table) holds only zeros.
bool never_written(const std::string& image) {
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if(fd < 0) return false;
    // Zeroed first, so a file shorter than a sector is judged by the bytes it has; an empty image
    // counts as never written.
    uint8_t sector[512] = {};
    const ssize_t got = pread(fd, sector, sizeof(sector), 0);
    close(fd);
    if(got < 0) return false;
    for(uint8_t byte : sector) {
        if(byte != 0) return false;
    }
    return true;
}

// The factory's files: "ext/..." onto the user partition (the FAT layer's folder part2) of a new card.
bool copy_factory_files(const std::string& files) {
#ifdef SIM_FACTORY_FILES_DIR
    const std::filesystem::path from = std::filesystem::path(SIM_FACTORY_FILES_DIR) / "ext";
    std::error_code error;
    // Having no factory files is not an error: the card is then left with empty volumes.
    if(!std::filesystem::is_directory(from, error)) return true;
    std::filesystem::copy(from, std::filesystem::path(files) / "part2",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                          error);
    if(error) return fail("cannot copy the factory files to", files, error.value());
#else
    (void)files;
#endif
    return true;
}

} // namespace

extern "C" bool sim_emmc_board_setup(const char* state_folder, const SimEmmcConfig* config) {
    g_setup_error.clear();
    const std::string state = state_folder;
    const std::string image = state + "/emmc.img";
    // A card is made under another name and takes its own only when complete: a start stopped half-way leaves no
    // card, and the next start makes it again.
    const std::string making = image + ".part";
    const std::string files = state + "/fat";
    struct stat st {};
    bool fresh = stat(image.c_str(), &st) != 0;
    // Only a missing image may lead to a new card; any other error stops here, before existing
    // files are moved.
    if(fresh && errno != ENOENT) return fail("cannot read", image, errno);
    if(!fresh && never_written(image)) {
        // What a start stopped while making the card left before cards were made under another name.
        std::fprintf(stderr, "sim: the card image %s was never written: it is made again\n", image.c_str());
        if(unlink(image.c_str()) != 0) return fail("cannot remove", image, errno);
        fresh = true;
    }
    // Has to come before mkdir, as it may rename the whole folder away.
    if(fresh && !keep_files(state, files)) return false;
    if(mkdir(files.c_str(), 0755) != 0 && errno != EEXIST) return fail("cannot create", files, errno);
    fatfs_host_set_root(files.c_str());
    if(!fresh) return sim_emmc_attach(image.c_str(), config) || fail("cannot open", image, errno);
    if(unlink(making.c_str()) != 0 && errno != ENOENT) return fail("cannot remove", making, errno);
    if(!sim_emmc_attach(making.c_str(), config)) return fail("cannot create", making, errno);
    if(!sim_emmc_make_factory_card()) {
        g_setup_error = "cannot make the factory card in " + making;
        return false;
    }
    if(!copy_factory_files(files)) return false;
    // The last step, after the layout and the factory files, because the final name is what marks
    // the card as complete.
    if(rename(making.c_str(), image.c_str()) != 0) return fail("cannot rename", making, errno);
    return true;
}

// The pointer is good until the next sim_emmc_board_setup, which changes the string.
extern "C" const char* sim_emmc_board_setup_error(void) {
    return g_setup_error.c_str();
}
