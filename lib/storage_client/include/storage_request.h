#pragma once

// The requests a storage client sends to the storage thread, one message each, answered through its lock: the
// contract between the client (storage.cpp, on the caller's thread) and the service that serves it.

#include "storage.h"

#include <core/api_lock.h>
#include <core/message_queue.h>
#include <core/pubsub.h>
#include <core/thread.h>

#ifdef __cplusplus
extern "C" {
#endif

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

/** What the client uses of the service's record, which begins with it: where requests go and where the
 * service's events come from. */
typedef struct {
    TekoMessageQueue* message_queue;
    TekoPubSub* pubsub;
} StorageRequests;

#ifdef __cplusplus
}
#endif
