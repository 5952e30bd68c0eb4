#pragma once

// Inside the storage service: the request protocol and the partition records of the storage thread.

#include "storage.h"

#include <core/api_lock.h>
#include <core/event_flag.h>
#include <core/message_queue.h>
#include <core/thread.h>

#include <fatfs.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    ST_BKP = 0,
    ST_EXT = 1,
    ST_MAX = 2,
} StorageType;

typedef enum {
    StorageStatusOK = 0,
    StorageStatusNotReady = 1,
    StorageStatusNotMounted = 2,
    StorageStatusNoFS = 3,
    StorageStatusNotAccessible = 4,
    StorageStatusErrorInternal = 5,
} StorageStatus;

typedef struct StorageData StorageData;

typedef struct StorageFile {
    File* file;
    void* file_data;
    TekoString* path;
    uint8_t access_mode; // 0 for a directory
    uint32_t id;
    struct StorageFile* next;
} StorageFile;

typedef struct {
    bool (*open)(StorageData* data, File* file, const char* path, FS_AccessMode access, FS_OpenMode open_mode);
    bool (*close)(StorageData* data, File* file);
    uint16_t (*read)(StorageData* data, File* file, void* buff, uint16_t count);
    uint16_t (*write)(StorageData* data, File* file, const void* buff, uint16_t count);
    bool (*seek)(StorageData* data, File* file, uint32_t offset, bool from_start);
    uint64_t (*tell)(StorageData* data, File* file);
    bool (*truncate)(StorageData* data, File* file);
    uint64_t (*size)(StorageData* data, File* file);
    bool (*sync)(StorageData* data, File* file);
    bool (*eof)(StorageData* data, File* file);
} FS_FileApi;

typedef struct {
    bool (*open)(StorageData* data, File* file, const char* path);
    bool (*close)(StorageData* data, File* file);
    bool (*read)(StorageData* data, File* file, FileInfo* fileinfo, char* name, uint16_t name_length);
    bool (*rewind)(StorageData* data, File* file);
} FS_DirApi;

typedef struct {
    FS_Error (*stat)(StorageData* data, const char* path, FileInfo* fileinfo);
    FS_Error (*remove)(StorageData* data, const char* path);
    FS_Error (*mkdir)(StorageData* data, const char* path);
    FS_Error (*fs_info)(StorageData* data, const char* path, uint64_t* total_space, uint64_t* free_space);
    bool (*equivalent_path)(const char* path1, const char* path2);
    FS_Error (*mtime)(StorageData* data, const char* path, uint32_t* mtime);
} FS_CommonApi;

typedef struct {
    FS_Error (*mount)(StorageData* data);
    FS_Error (*unmount)(StorageData* data);
    FS_Error (*format)(StorageData* data);
    FS_Error (*info)(StorageData* data, SDInfo* info);
    const char* (*prefix)(StorageData* data);
} FS_StorageApi;

typedef struct {
    FS_FileApi file;
    FS_DirApi dir;
    FS_CommonApi common;
    FS_StorageApi storage;
} FS_Api;

/** The driver's partition object. */
typedef struct {
    FATFS* fs;
    char* path; // "0:/" or "1:/"
} SDData;

struct StorageData {
    const FS_Api* fs_api;
    void* data; // SDData
    uint8_t status;
    StorageFile* files;
    uint32_t timestamp;
    bool read_only;
};

typedef enum {
    StorageCommandFileOpen = 0,
    StorageCommandFileClose = 1,
    StorageCommandFileRead = 2,
    StorageCommandFileWrite = 3,
    StorageCommandFileSeek = 4,
    StorageCommandFileTell = 5,
    StorageCommandFileTruncate = 6,
    StorageCommandFileSize = 7,
    StorageCommandFileSync = 8,
    StorageCommandFileEof = 9,
    StorageCommandDirOpen = 10,
    StorageCommandDirClose = 11,
    StorageCommandDirRead = 12,
    StorageCommandDirRewind = 13,
    StorageCommandCommonTimestamp = 14,
    StorageCommandCommonStat = 15,
    StorageCommandCommonRemove = 16,
    StorageCommandCommonMkDir = 17,
    StorageCommandCommonFSInfo = 18,
    StorageCommandSDFormat = 19,
    StorageCommandSDMakePartitions = 20,
    StorageCommandSDUnmount = 21,
    StorageCommandSDInfo = 22,
    StorageCommandSDStatus = 23,
    StorageCommandCommonResolvePath = 24,
    StorageCommandSDMount = 25,
    StorageCommandCommonEquivalentPath = 26,
    StorageCommandBackupReadOnly = 27,
    StorageCommandCommonShutdown = 28,
    StorageCommandCommonMtime = 29,
    StorageCommandCount,
} StorageCommand;

typedef union {
    struct {
        File* file;
        const char* path;
        FS_AccessMode access_mode;
        FS_OpenMode open_mode;
        TekoThreadId thread_id;
    } fopen;
    struct {
        File* file;
        void* buff;
        uint16_t bytes_to_read;
    } fread;
    struct {
        File* file;
        const void* buff;
        uint16_t bytes_to_write;
    } fwrite;
    struct {
        File* file;
        uint32_t offset;
        bool from_start;
    } fseek;
    struct {
        File* file;
        const char* path;
        TekoThreadId thread_id;
    } dopen;
    struct {
        File* file;
        FileInfo* fileinfo;
        char* name;
        uint16_t name_length;
    } dread;
    struct {
        const char* path;
        uint32_t* timestamp;
        TekoThreadId thread_id;
    } ctimestamp;
    struct {
        const char* path;
        FileInfo* fileinfo;
        TekoThreadId thread_id;
    } cstat;
    struct {
        const char* fs_path;
        uint64_t* total_space;
        uint64_t* free_space;
        bool* is_read_only;
        TekoThreadId thread_id;
    } cfsinfo;
    struct {
        TekoString* path;
        TekoThreadId thread_id;
    } cresolvepath;
    struct {
        const char* path1;
        const char* path2;
        bool check_subdir;
        TekoThreadId thread_id;
    } cequivpath;
    struct {
        File* file;
    } file;
    struct {
        const char* path;
        TekoThreadId thread_id;
    } path;
    struct {
        const char* path;
        SDInfo* info;
        TekoThreadId thread_id;
    } sdinfo;
    struct {
        bool readonly;
    } readonly;
} SAData;

typedef union {
    bool bool_value;
    uint16_t uint16_value;
    uint64_t uint64_value;
    FS_Error error_value;
    const char* cstring_value;
} SAReturn;

typedef struct {
    TekoApiLock lock;
    StorageCommand command;
    SAData* data;
    SAReturn* return_data;
} StorageMessage;

struct Storage {
    TekoMessageQueue* message_queue;
    TekoEventFlag* shutdown_gate;
    StorageData storage[ST_MAX];
    TekoPubSub* pubsub;
    TekoString* path_aliased;
    TekoString* path_storage;
    TekoPubSub* power_pubsub;
    TekoPubSubSubscription* power_subscription;
};

#define STORAGE_GATE_OPEN (1u << 0)

/* Storage thread */
void storage_process_message(Storage* app, StorageMessage* message);
const char* storage_data_status_text(StorageData* data);
/** The Unix time the change timestamps use. */
uint32_t storage_clock_now(void);
/** Sets the partition's change timestamp to now. */
void storage_refresh_timestamp(StorageData* data);
/** The change timestamp set last on either partition. */
uint32_t storage_latest_timestamp(void);
/** Start-up: binds both partitions and runs the mount sequence. */
void storage_ext_init(StorageData* data, size_t logical_unit_number);
FS_Error storage_ext_init_bsp(void);
FS_Error storage_ext_mount(StorageData* data);
FS_Error storage_ext_unmount(StorageData* data);
FS_Error storage_ext_mk_partititons(void);
FS_Error storage_ext_parse_error(FRESULT result);
void storage_mount_at_start(Storage* app);
/** Fills total, free and read-only of a root path the way a CommonFSInfo request does. */
FS_Error storage_process_fs_info(Storage* app, const char* path, uint64_t* total, uint64_t* free_space, bool* ro);

Storage* storage_app_alloc(void);
/** Releases a service whose thread no longer runs (tests): open files are closed, the drives unbound. */
void storage_app_free(Storage* app);

#ifdef __cplusplus
}
#endif
