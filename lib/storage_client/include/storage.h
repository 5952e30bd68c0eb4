#pragma once

// Client API of the storage service. Every call posts one request to the storage thread and waits for its
// answer, so the file system is only ever touched there. Paths begin with "/ext", "/bkp", "/data" (the calling
// application's data folder) or "/assets" (its assets folder).

#include <core/pubsub.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_STORAGE "storage"

#define STORAGE_EXT_PATH_PREFIX "/ext"
#define STORAGE_BKP_PATH_PREFIX "/bkp"
#define STORAGE_APP_DATA_PATH_PREFIX "/data"
#define STORAGE_APP_ASSETS_PATH_PREFIX "/assets"
/** Folders a new folder may lie below a volume's root; a deeper mkdir is refused with FSE_INVALID_NAME. */
#define STORAGE_MAX_FOLDER_DEPTH 32

typedef struct Storage Storage;

typedef enum {
    FSE_OK = 0,
    FSE_NOT_READY = 1,
    FSE_EXIST = 2,
    FSE_NOT_EXIST = 3,
    FSE_INVALID_PARAMETER = 4,
    FSE_DENIED = 5,
    FSE_INVALID_NAME = 6,
    FSE_INTERNAL = 7,
    FSE_NOT_IMPLEMENTED = 8,
    FSE_ALREADY_OPEN = 9,
} FS_Error;

typedef enum {
    FSAM_READ = 1,
    FSAM_WRITE = 2,
    FSAM_READ_WRITE = 3,
} FS_AccessMode;

typedef enum {
    FSOM_OPEN_EXISTING = 1,
    FSOM_OPEN_ALWAYS = 2,
    FSOM_OPEN_APPEND = 4,
    FSOM_CREATE_NEW = 8,
    FSOM_CREATE_ALWAYS = 16,
    FSOM_NONBLOCKING = 32,
} FS_OpenMode;

typedef enum {
    FileTypeClosed = 0,
    FileTypeOpenDir = 1,
    FileTypeOpenFile = 2,
} FileType;

typedef struct {
    uint32_t file_id;
    uint8_t type; // FileType
    uint8_t error_id; // FS_Error
    int32_t internal_error_id;
    Storage* storage;
} File;

#define FSF_DIRECTORY (1u << 0)

typedef struct {
    uint8_t flags;
    uint64_t size;
} FileInfo;

typedef enum {
    StorageEventTypeCardMount = 0,
    StorageEventTypeCardUnmount = 1,
    StorageEventTypeCardMountError = 2,
    StorageEventTypeFileClose = 3,
    StorageEventTypeDirClose = 4,
} StorageEventType;

typedef struct {
    uint8_t type; // StorageEventType
} StorageEvent;

typedef enum {
    FST_UNKNOWN = 0,
    FST_FAT12 = 1,
    FST_FAT16 = 2,
    FST_FAT32 = 3,
    FST_EXFAT = 4,
} SDFsType;

typedef struct {
    uint8_t fs_type; // SDFsType
    uint32_t kb_total;
    uint32_t kb_free;
    uint16_t cluster_size;
    uint16_t sector_size;
    char label[34];
    uint8_t manufacturer_id;
    char oem_id[3];
    char product_name[6];
    uint8_t product_revision_major;
    uint8_t product_revision_minor;
    uint32_t product_serial_number;
    uint8_t manufacturing_month;
    uint16_t manufacturing_year;
} SDInfo;

/* Handles */
File* storage_file_alloc(Storage* storage);
void storage_file_free(File* file);
bool storage_file_is_open(File* file);
bool storage_file_is_dir(File* file);
FS_Error storage_file_get_error(File* file);
const char* storage_file_get_error_desc(File* file);
const char* storage_error_get_desc(FS_Error error_id);
const char* filesystem_api_error_get_desc(FS_Error error_id);
bool file_info_is_dir(const FileInfo* file_info);
TekoPubSub* storage_get_pubsub(Storage* storage);

/* Files */
bool storage_file_open(File* file, const char* path, FS_AccessMode access_mode, FS_OpenMode open_mode);
bool storage_file_close(File* file);
size_t storage_file_read(File* file, void* buff, size_t bytes_to_read);
size_t storage_file_write(File* file, const void* buff, size_t bytes_to_write);
bool storage_file_seek(File* file, uint32_t offset, bool from_start);
uint64_t storage_file_tell(File* file);
bool storage_file_truncate(File* file);
uint64_t storage_file_size(File* file);
bool storage_file_eof(File* file);
bool storage_file_exists(Storage* storage, const char* path);
bool storage_dir_exists(Storage* storage, const char* path);
bool storage_common_exists(Storage* storage, const char* path);

/* Directories */
bool storage_dir_open(File* file, const char* path);
bool storage_dir_close(File* file);
bool storage_dir_read(File* file, FileInfo* fileinfo, char* name, uint16_t name_length);
bool storage_dir_rewind(File* file);

/* Common */
FS_Error storage_common_timestamp(Storage* storage, const char* path, uint32_t* timestamp);
/** Unix time in seconds of the entry's own last change as the volume records it (2-second steps). Unlike
 * storage_common_timestamp it stays put while other entries of the partition change, so it can tell one file's
 * versions apart (cache validators). */
FS_Error storage_common_mtime(Storage* storage, const char* path, uint32_t* mtime);
FS_Error storage_common_stat(Storage* storage, const char* path, FileInfo* fileinfo);
FS_Error storage_common_remove(Storage* storage, const char* path);
FS_Error storage_common_mkdir(Storage* storage, const char* path);
FS_Error storage_common_fs_info(Storage* storage, const char* fs_path, uint64_t* total_space, uint64_t* free_space,
                                bool* is_read_only);
FS_Error storage_common_copy(Storage* storage, const char* old_path, const char* new_path);
FS_Error storage_common_rename(Storage* storage, const char* old_path, const char* new_path);
bool storage_common_equivalent_path(Storage* storage, const char* path1, const char* path2);
/** child is parent itself or lies inside it. */
bool storage_common_is_subdir(Storage* storage, const char* parent, const char* child);
void storage_common_resolve_path_and_ensure_app_directory(Storage* storage, TekoString* path);
void storage_common_shutdown(Storage* storage);

/* Partitions */
FS_Error storage_sd_format(Storage* storage, const char* path);
FS_Error storage_sd_make_filesystem(Storage* storage, const char* path);
FS_Error storage_sd_info(Storage* storage, const char* path, SDInfo* info);
FS_Error storage_sd_status(Storage* storage, const char* path);
FS_Error storage_sd_mount(Storage* storage, const char* path);
FS_Error storage_sd_unmount(Storage* storage, const char* path);
void storage_backup_set_readonly(Storage* storage, bool readonly);
const char* sd_api_get_fs_type_text(SDFsType fs_type);

/* Composite operations, run on the caller's thread */
bool storage_simply_remove(Storage* storage, const char* path);
bool storage_simply_remove_recursive(Storage* storage, const char* path);
bool storage_simply_mkdir(Storage* storage, const char* path);
bool storage_simply_mkpath(Storage* storage, const char* path);
size_t storage_simply_read_entire_file(Storage* storage, const char* path, void* buffer, size_t buf_sz);
TekoString* storage_simply_read_entire_file_to_string(Storage* storage, const char* path, size_t size_limit);
bool storage_simply_write_entire_file(Storage* storage, const char* path, const void* buffer, size_t length);
/** A name (without folder and extension) that no file in dirname has yet; empty when none fits max_len. */
void storage_get_next_filename(Storage* storage, const char* dirname, const char* filename, const char* fileextension,
                               TekoString* nextfilename, uint8_t max_len);

/** The service thread's body. */
int32_t storage_srv(void* p);

#ifdef __cplusplus
}
#endif
