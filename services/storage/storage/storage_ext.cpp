/*
 * Drives a FAT volume through FatFs and offers it to the storage thread as a table of function
 * pointers, kFatfsApi, which storage_ext_init attaches to a partition record. File and directory
 * calls look up the open record of a File, use the FatFs object kept in its file_data and leave
 * the result in the File, while path calls return a translated error. An open therefore needs a
 * record that is already registered, and a close has to come before that record is removed. Mount,
 * unmount and format also move the partition's status, which decides whether later path requests
 * get through. storage_mount_at_start runs the boot sequence over both partitions.
 */
#include "storage_i.h"

#include <core/check.h>
#include <core/log.h>

#include <fatfs_glue.h>
#include <teko_hal_sdmmc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kTagStorage = "Storage";
constexpr const char* kTagExt = "StorageExt";
// One byte short of 513 MiB (513 * 1048576 - 1). The test uses `>`, so a backup volume of 513 MiB
// or more is refused at start-up.
constexpr uint64_t kBackupSizeLimit = 537919487ull;
// 524288 sectors of 512 bytes, a 256 MiB backup partition, which stays well below
// kBackupSizeLimit.
constexpr LBA_t kBackupSectors = 0x80000;
// Ten characters, and a FAT volume label holds at most 11. sd_format_card sizes its buffer from a
// second copy of this text, so the two have to change together.
constexpr const char* kLabel = "Velmora SD";

SDData* sd(StorageData* data) {
    return static_cast<SDData*>(data->data);
}

// Both the id and the address must match, so a File copied elsewhere, or one that still carries
// the id of an earlier open, finds no record and gets null.
StorageFile* record_of(StorageData* data, File* file) {
    for(StorageFile* record = data->files; record; record = record->next) {
        if(record->id == file->file_id && record->file == file) return record;
    }
    return nullptr;
}

// Overwrites both error fields on each call, so a File holds the outcome of its latest operation
// only: the raw FatFs code in internal_error_id and the service's code in error_id.
bool report(File* file, FRESULT result) {
    file->internal_error_id = result;
    file->error_id = storage_ext_parse_error(result);
    return file->error_id == FSE_OK;
}

// Null when the File has no record, and also once a close has cleared file_data. The callers turn
// that null into FR_INVALID_OBJECT instead of passing it to FatFs.
FIL* fil(StorageData* data, File* file) {
    StorageFile* record = record_of(data, file);
    return record ? static_cast<FIL*>(record->file_data) : nullptr;
}

FF_DIR* dir(StorageData* data, File* file) {
    StorageFile* record = record_of(data, file);
    return record ? static_cast<FF_DIR*>(record->file_data) : nullptr;
}

// The caller has registered the record by now, since it is used here without a null test. The
// object is attached before f_open runs, so a later close finds it and frees it even when the open
// fails.
bool storage_ext_file_open(StorageData* data, File* file, const char* path, FS_AccessMode access,
                           FS_OpenMode open_mode) {
    StorageFile* record = record_of(data, file);
    auto* object = static_cast<FIL*>(calloc(1, sizeof(FIL)));
    teko_check(object);
    record->file_data = object;
    // With no FSOM flag matched, the creation bits stay 0, which FatFs reads as "open an existing
    // file" and which fails when the file is missing. FSAM_READ with FSOM_OPEN_ALWAYS gives
    // FA_READ | FA_OPEN_ALWAYS.
    BYTE mode = 0;
    if(access & FSAM_READ) mode |= FA_READ;
    if(access & FSAM_WRITE) mode |= FA_WRITE;
    if(open_mode & FSOM_OPEN_ALWAYS) mode |= FA_OPEN_ALWAYS;
    if(open_mode & FSOM_OPEN_APPEND) mode |= FA_OPEN_APPEND;
    if(open_mode & FSOM_CREATE_NEW) mode |= FA_CREATE_NEW;
    if(open_mode & FSOM_CREATE_ALWAYS) mode |= FA_CREATE_ALWAYS;
    return report(file, f_open(object, path, mode));
}

// The object is freed whatever f_close returns, so a failed close still ends the handle and a
// second attempt has nothing to work on. The record itself stays in the list until the caller
// unregisters it.
bool storage_ext_file_close(StorageData* data, File* file) {
    StorageFile* record = record_of(data, file);
    auto* object = static_cast<FIL*>(record->file_data);
    // A driver open that failed leaves an object that was never opened.
    const FRESULT result = object && object->obj.magic ? f_close(object) : FR_INVALID_OBJECT;
    free(object);
    record->file_data = nullptr;
    return report(file, result);
}

uint16_t storage_ext_file_read(StorageData* data, File* file, void* buff, uint16_t count) {
    UINT done = 0;
    FIL* object = fil(data, file);
    report(file, object ? f_read(object, buff, count, &done) : FR_INVALID_OBJECT);
    // FatFs never transfers more than `count`, which has 16 bits, so the narrowing loses nothing.
    // Reaching the end of the file is a short count with FR_OK, not an error.
    return static_cast<uint16_t>(done);
}

uint16_t storage_ext_file_write(StorageData* data, File* file, const void* buff, uint16_t count) {
    UINT done = 0;
    FIL* object = fil(data, file);
    report(file, object ? f_write(object, buff, count, &done) : FR_INVALID_OBJECT);
    // A full volume also shows up as a short count with FR_OK, so a caller has to compare the
    // count with what it asked for and not rely on the error alone.
    return static_cast<uint16_t>(done);
}

bool storage_ext_file_seek(StorageData* data, File* file, uint32_t offset, bool from_start) {
    FIL* object = fil(data, file);
    if(!object) return report(file, FR_INVALID_OBJECT);
    // The offset is unsigned, so a relative seek only moves forward: position 100 with offset 20
    // gives 120. Going back needs from_start with an absolute position.
    const FSIZE_t to = from_start ? offset : f_tell(object) + offset;
    return report(file, f_lseek(object, to));
}

uint64_t storage_ext_file_tell(StorageData* data, File* file) {
    FIL* object = fil(data, file);
    report(file, object ? FR_OK : FR_INVALID_OBJECT);
    // Zero is also a valid position, so only the error in the File tells a dead handle from the
    // start of a file. storage_ext_file_size works the same way.
    return object ? f_tell(object) : 0;
}

bool storage_ext_file_truncate(StorageData* data, File* file) {
    FIL* object = fil(data, file);
    return report(file, object ? f_truncate(object) : FR_INVALID_OBJECT);
}

uint64_t storage_ext_file_size(StorageData* data, File* file) {
    FIL* object = fil(data, file);
    report(file, object ? FR_OK : FR_INVALID_OBJECT);
    return object ? f_size(object) : 0;
}

bool storage_ext_file_sync(StorageData* data, File* file) {
    FIL* object = fil(data, file);
    return report(file, object ? f_sync(object) : FR_INVALID_OBJECT);
}

bool storage_ext_file_eof(StorageData* data, File* file) {
    FIL* object = fil(data, file);
    report(file, object ? FR_OK : FR_INVALID_OBJECT);
    // A dead handle counts as being at the end, so a loop that reads until end of file stops.
    return object ? f_eof(object) : true;
}

bool storage_ext_dir_open(StorageData* data, File* file, const char* path) {
    StorageFile* record = record_of(data, file);
    auto* object = static_cast<FF_DIR*>(calloc(1, sizeof(FF_DIR)));
    teko_check(object);
    record->file_data = object;
    return report(file, f_opendir(object, path));
}

bool storage_ext_dir_close(StorageData* data, File* file) {
    StorageFile* record = record_of(data, file);
    auto* object = static_cast<FF_DIR*>(record->file_data);
    // As with files, f_closedir runs only on a directory whose open succeeded, while the object is
    // freed in both cases.
    const FRESULT result = object && object->obj.magic ? f_closedir(object) : FR_INVALID_OBJECT;
    free(object);
    record->file_data = nullptr;
    return report(file, result);
}

bool storage_ext_dir_read(StorageData* data, File* file, FileInfo* fileinfo, char* name, uint16_t name_length) {
    FF_DIR* object = dir(data, file);
    if(!object) return report(file, FR_INVALID_OBJECT);
    FILINFO entry;
    // Leaves before `entry` is used, because a failed f_readdir does not fill it.
    if(!report(file, f_readdir(object, &entry))) return false;
    if(fileinfo) {
        fileinfo->size = entry.fsize;
        fileinfo->flags = (entry.fattrib & AM_DIR) ? FSF_DIRECTORY : 0;
    }
    // A name that does not fit is cut and still terminated: with name_length 8, "settings" arrives
    // as "setting". At the end of the directory this writes an empty string.
    if(name && name_length) snprintf(name, name_length, "%s", entry.fname);
    // FatFs reports the end of a directory as success with an empty name. Callers get false with
    // FSE_NOT_EXIST instead, while internal_error_id keeps FR_OK, which sets the normal end apart
    // from a failed read.
    if(entry.fname[0] == '\0') {
        file->error_id = FSE_NOT_EXIST;
        return false;
    }
    return true;
}

bool storage_ext_dir_rewind(StorageData* data, File* file) {
    FF_DIR* object = dir(data, file);
    // A null entry pointer is FatFs's request to rewind; nothing is read.
    return report(file, object ? f_readdir(object, nullptr) : FR_INVALID_OBJECT);
}

FS_Error storage_ext_common_stat(StorageData*, const char* path, FileInfo* fileinfo) {
    FILINFO entry;
    const FRESULT result = f_stat(path, &entry);
    if(fileinfo) {
        fileinfo->size = entry.fsize;
        fileinfo->flags = (result == FR_OK && (entry.fattrib & AM_DIR)) ? FSF_DIRECTORY : 0;
    }
    return storage_ext_parse_error(result);
}

FS_Error storage_ext_common_mtime(StorageData*, const char* path, uint32_t* mtime) {
    FILINFO entry;
    const FRESULT result = f_stat(path, &entry);
    // Written only on success, so on an error the caller's variable keeps its old value.
    if(result == FR_OK) *mtime = static_cast<uint32_t>(fatfs_time_unpack(entry.fdate, entry.ftime));
    return storage_ext_parse_error(result);
}

FS_Error storage_ext_common_remove(StorageData*, const char* path) {
    return storage_ext_parse_error(f_unlink(path));
}

FS_Error storage_ext_common_mkdir(StorageData*, const char* path) {
    return storage_ext_parse_error(f_mkdir(path));
}

// A partition holds one volume, so the path plays no part and the figures cover the whole drive.
// Either output may be null.
FS_Error storage_ext_common_fs_info(StorageData* data, const char* path, uint64_t* total, uint64_t* free_space) {
    DWORD free_clusters = 0;
    FATFS* fs = nullptr;
    (void)path;
    const FRESULT result = f_getfree(sd(data)->path, &free_clusters, &fs);
    if(result == FR_OK) {
        // n_fatent counts two reserved entries on top of the real clusters. With 1000002 entries
        // and 64 sectors per cluster the size is 1000000 * 64 * 512 = 32768000000 bytes, which
        // needs the 64-bit cast before the multiplication.
        if(total) *total = static_cast<uint64_t>(fs->n_fatent - 2) * fs->csize * 512;
        if(free_space) *free_space = static_cast<uint64_t>(free_clusters) * fs->csize * 512;
    }
    return storage_ext_parse_error(result);
}

// Ignores letter case but compares slashes as they stand, so the caller has to bring trailing
// slashes into line first.
bool storage_ext_common_equivalent_path(const char* path1, const char* path2) {
    return strcasecmp(path1, path2) == 0;
}

FS_Error storage_ext_mount_proxy(StorageData* data) {
    return storage_ext_mount(data);
}

FS_Error storage_ext_unmount_proxy(StorageData* data) {
    return storage_ext_unmount(data);
}

// Formats, labels and mounts in one go, and moves the status ahead of each step. After a failure
// the status shows how far it got: not accessible when f_mkfs failed, no file system when
// labelling failed, not mounted when the mount failed.
FS_Error sd_format_card(StorageData* data) {
    SDData* part = sd(data);
    // The zeroed fields leave alignment and cluster size to FatFs, and FM_ANY lets it pick the FAT
    // type to suit the volume.
    MKFS_PARM parm{};
    parm.fmt = FM_ANY;
    void* work = malloc(512);
    FRESULT result = f_mkfs(part->path, &parm, work, 512);
    free(work);
    data->status = StorageStatusNotAccessible;
    if(result != FR_OK) return storage_ext_parse_error(result);
    data->status = StorageStatusNoFS;
    char label[4 + sizeof("Velmora SD")];
    // FatFs takes the drive number in front of the label. "1:" plus ten characters and the
    // terminator need 13 of the 15 bytes.
    snprintf(label, sizeof(label), "%c:%s", part->path[0], kLabel);
    result = f_setlabel(label);
    if(result != FR_OK) return storage_ext_parse_error(result);
    data->status = StorageStatusNotMounted;
    // Option 1 mounts at once, so a bad volume fails here and not at the first file access.
    result = f_mount(part->fs, part->path, 1);
    if(result == FR_OK) data->status = StorageStatusOK;
    return storage_ext_parse_error(result);
}

FS_Error storage_ext_format(StorageData* data) {
    return sd_format_card(data);
}

// Collects from two independent sources, the FAT volume and the card's own registers. The card is
// asked even when the volume cannot be read, and the returned error speaks for the volume alone;
// fields that neither source filled stay zero.
FS_Error sd_card_info(StorageData* data, SDInfo* info) {
    std::memset(info, 0, sizeof(*info));
    SDData* part = sd(data);
    FRESULT result = f_getlabel(part->path, info->label, nullptr);
    if(result == FR_OK) {
        DWORD free_clusters = 0;
        FATFS* fs = nullptr;
        result = f_getfree(part->path, &free_clusters, &fs);
        if(result == FR_OK) {
            info->fs_type =
                fs->fs_type >= FS_FAT12 && fs->fs_type <= FS_EXFAT ? fs->fs_type : static_cast<uint8_t>(FST_UNKNOWN);
            const uint64_t total_sectors = static_cast<uint64_t>(fs->n_fatent - 2) * fs->csize;
            const uint64_t free_sectors = static_cast<uint64_t>(free_clusters) * fs->csize;
            // Dividing first rounds down to a multiple of 512 KB: 1000000 sectors give 976 * 512 =
            // 499712.
            info->kb_total = static_cast<uint32_t>(total_sectors / 1024 * 512);
            info->kb_free = static_cast<uint32_t>(free_sectors / 1024 * 512);
            info->cluster_size = fs->csize;
            info->sector_size = 512;
        }
    }
    TekoHalSdInfo card;
    if(teko_hal_sdmmc_get_card_info(&card) == TekoHalSdErrorNone) {
        info->manufacturer_id = card.manufacturer_id;
        std::memcpy(info->oem_id, card.oem_id, sizeof(info->oem_id));
        std::memcpy(info->product_name, card.product_name, sizeof(info->product_name));
        info->product_revision_major = card.product_revision_major;
        info->product_revision_minor = card.product_revision_minor;
        info->product_serial_number = card.product_serial_number;
        info->manufacturing_month = card.manufacturing_month;
        info->manufacturing_year = card.manufacturing_year;
    }
    return storage_ext_parse_error(result);
}

FS_Error storage_ext_info(StorageData* data, SDInfo* info) {
    return sd_card_info(data, info);
}

const char* storage_ext_prefix(StorageData* data) {
    return sd(data)->path;
}

// The FAT layer's change times: the change stamp the service took from the RTC just before the change (every
// change refreshes it first), so a write costs no second RTC read. The layer's fixed default would give every file
// the device writes one time, and a rewrite of the same size would look unchanged to anyone comparing times.
DWORD change_fattime() {
    return fatfs_time_pack(time_t(storage_latest_timestamp()));
}

// The entries are positional and must follow the field order of FS_Api. Neighbours with the same
// signature, such as remove and mkdir or tell and size, would compile just as well if swapped.
const FS_Api kFatfsApi = {
    {storage_ext_file_open, storage_ext_file_close, storage_ext_file_read, storage_ext_file_write,
     storage_ext_file_seek, storage_ext_file_tell, storage_ext_file_truncate, storage_ext_file_size,
     storage_ext_file_sync, storage_ext_file_eof},
    {storage_ext_dir_open, storage_ext_dir_close, storage_ext_dir_read, storage_ext_dir_rewind},
    {storage_ext_common_stat, storage_ext_common_remove, storage_ext_common_mkdir, storage_ext_common_fs_info,
     storage_ext_common_equivalent_path, storage_ext_common_mtime},
    {storage_ext_mount_proxy, storage_ext_unmount_proxy, storage_ext_format, storage_ext_info, storage_ext_prefix},
};

} // namespace

extern "C" {

// Several FatFs codes share one service code, so the result cannot be mapped back: a missing file,
// a missing folder and a volume without a file system all become FSE_NOT_EXIST. Codes not listed,
// a disk error among them, become FSE_INTERNAL.
FS_Error storage_ext_parse_error(FRESULT result) {
    switch(result) {
    case FR_OK:
        return FSE_OK;
    case FR_NOT_READY:
        return FSE_NOT_READY;
    case FR_NO_FILE:
    case FR_NO_PATH:
    case FR_NO_FILESYSTEM:
        return FSE_NOT_EXIST;
    case FR_INVALID_NAME:
        return FSE_INVALID_NAME;
    case FR_DENIED:
        return FSE_DENIED;
    case FR_EXIST:
        return FSE_EXIST;
    case FR_INVALID_OBJECT:
    case FR_INVALID_PARAMETER:
        return FSE_INVALID_PARAMETER;
    default:
        return FSE_INTERNAL;
    }
}

const char* sd_api_get_fs_type_text(SDFsType fs_type) {
    switch(fs_type) {
    case FST_FAT12:
        return "FAT12";
    case FST_FAT16:
        return "FAT16";
    case FST_FAT32:
        return "FAT32";
    case FST_EXFAT:
        return "EXFAT";
    default:
        return "UNKNOWN";
    }
}

void storage_ext_init(StorageData* data, size_t logical_unit_number) {
    auto* part = static_cast<SDData*>(calloc(1, sizeof(SDData)));
    teko_check(part);
    part->fs = static_cast<FATFS*>(calloc(1, sizeof(FATFS)));
    // Four bytes hold the drive path, "0:/" or "1:/", with its terminator.
    part->path = static_cast<char*>(calloc(1, 4));
    teko_check(part->fs && part->path);
    data->data = part;
    data->fs_api = &kFatfsApi;
    fatfs_init(part->path, logical_unit_number);
    fatfs_set_clock(change_fattime);
}

FS_Error storage_ext_init_bsp(void) {
    return teko_hal_sdmmc_init_card() == TekoHalSdErrorNone ? FSE_OK : FSE_NOT_READY;
}

// Mounts at once and marks the partition OK, which is what opens it to path requests. A failure
// leaves the status as it was.
FS_Error storage_ext_mount(StorageData* data) {
    const FS_Error error = storage_ext_parse_error(f_mount(sd(data)->fs, sd(data)->path, 1));
    if(error == FSE_OK) data->status = StorageStatusOK;
    return error;
}

FS_Error storage_ext_unmount(StorageData* data) {
    // A null file system object unregisters the drive from FatFs. The partition's SDData stays
    // allocated, so a later mount can use it again.
    const FS_Error error = storage_ext_parse_error(f_mount(nullptr, sd(data)->path, 0));
    if(error == FSE_OK) data->status = StorageStatusNotReady;
    return error;
}

FS_Error storage_ext_mk_partititons(void) {
    LBA_t sectors = 0;
    const DRESULT ioctl = disk_ioctl(0, GET_SECTOR_COUNT, &sectors);
    if(ioctl != RES_OK) {
        TEKO_LOG_E(kTagExt, "disk_ioctl failed: %d", ioctl);
        return FSE_INTERNAL;
    }
    // Sizes in sectors. A card of 31116288 sectors gets 524288 for the backup and 30592000 for the
    // rest; the comparison keeps the unsigned subtraction from wrapping on a card no larger than
    // the backup partition.
    const LBA_t table[4] = {kBackupSectors, sectors > kBackupSectors ? sectors - kBackupSectors : 0, 0, 0};
    void* work = malloc(512);
    FRESULT result = f_fdisk(0, table, work);
    if(result != FR_OK) {
        TEKO_LOG_E(kTagExt, "f_fdisk failed: %d", result);
    } else {
        MKFS_PARM parm{};
        parm.fmt = FM_EXFAT;
        result = f_mkfs("0:/", &parm, work, 512);
        if(result != FR_OK) {
            TEKO_LOG_E(kTagExt, "f_mkfs \"0:/\" failed: %d", result);
        } else {
            // The second volume is made only once the first has succeeded, and the error returned
            // belongs to the step that stopped the sequence.
            result = f_mkfs("1:/", &parm, work, 512);
            if(result != FR_OK) TEKO_LOG_E(kTagExt, "f_mkfs \"1:/\" failed: %d", result);
        }
    }
    free(work);
    return storage_ext_parse_error(result);
}

// Each early return leaves both partitions writable, so a request to repartition the card is still
// accepted when the backup is missing or has the wrong size. The external partition is mounted
// only after the backup has passed its checks.
void storage_mount_at_start(Storage* app) {
    StorageData* bkp = &app->storage[ST_BKP];
    StorageData* ext = &app->storage[ST_EXT];
    storage_ext_init(bkp, 0);
    storage_ext_init(ext, 1);
    bkp->read_only = false;
    ext->read_only = false;
    const FS_Error bsp = storage_ext_init_bsp();
    if(bsp != FSE_OK) {
        TEKO_LOG_E(kTagStorage, "Storage bsp init failed: %d", bsp);
        return;
    }
    if(storage_ext_mount(bkp) != FSE_OK) {
        TEKO_LOG_E(kTagStorage, "Backup mount failed: %s", storage_data_status_text(bkp));
        return;
    }
    uint64_t total = 0;
    bool read_only = false;
    // Goes through the same path handling as a client request, so it needs the backup mounted with
    // status OK and app->path_storage already allocated.
    if(storage_process_fs_info(app, STORAGE_BKP_PATH_PREFIX, &total, nullptr, &read_only) != FSE_OK) {
        TEKO_LOG_E(kTagStorage, "Backup check failed: %s", storage_data_status_text(bkp));
        storage_ext_unmount(bkp);
        return;
    }
    teko_string_reset(app->path_storage);
    if(total > kBackupSizeLimit) {
        TEKO_LOG_E(kTagStorage, "Backup partition is too big, probably old partition table, size: %lluMiB",
                   static_cast<unsigned long long>(total >> 20));
        storage_ext_unmount(bkp);
        return;
    }
    // Set last, once the backup has proved usable. From here on, writing to it, formatting it or
    // repartitioning the card is denied until a request clears the flag.
    bkp->read_only = true;
    if(storage_ext_mount(ext) != FSE_OK) {
        TEKO_LOG_E(kTagStorage, "External mount failed: %s", storage_data_status_text(ext));
    }
}

} // extern "C"
