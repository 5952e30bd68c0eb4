#pragma once

// Inside the storage service: the partition records of the storage thread. The requests it serves are the
// client's (storage_request.h).

#include <storage.h>
#include <storage_request.h>
#include <storage_service.h>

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

struct Storage {
    StorageRequests requests; // first: the client reaches the record through it
    TekoEventFlag* shutdown_gate;
    StorageData storage[ST_MAX];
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

#ifdef __cplusplus
}
#endif
