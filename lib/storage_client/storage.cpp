#include "storage_request.h"

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr const char* kTag = "StorageApi";
constexpr size_t kMaxChunk = 0xFFFF;
constexpr uint32_t kCloseEvent = 1u << 0;

// Distance from the start of the firmware's memory, as the trace lines print handles.
uintptr_t ram_offset(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

SAReturn send(Storage* storage, StorageCommand command, SAData* data) {
    teko_check(storage);
    SAReturn reply;
    std::memset(&reply, 0, sizeof(reply));
    StorageMessage message = {api_lock_alloc_locked(), command, data, &reply};
    StorageRequests* requests = reinterpret_cast<StorageRequests*>(storage);
    teko_check(teko_message_queue_put(requests->message_queue, &message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message.lock);
    return reply;
}

// Every request: zeroed arguments that `fill` completes, posted to the storage thread, its answer back.
template <typename Fill> SAReturn request(Storage* storage, StorageCommand command, Fill fill) {
    SAData data;
    std::memset(&data, 0, sizeof(data));
    fill(data);
    return send(storage, command, &data);
}

FS_Error path_request(Storage* storage, StorageCommand command, const char* path) {
    teko_check(path);
    return request(storage, command,
                   [&](SAData& d) {
                       d.path.path = path;
                       d.path.thread_id = teko_thread_get_current_id();
                   })
        .error_value;
}

SAReturn file_request(File* file, StorageCommand command) {
    teko_check(file);
    return request(file->storage, command, [&](SAData& d) { d.file.file = file; });
}

// Reads or writes in requests of at most kMaxChunk bytes, until done, a short answer or an error.
template <typename Chunk> size_t in_chunks(File* file, size_t bytes, Chunk chunk_request) {
    size_t total = 0;
    while(total < bytes) {
        const uint16_t chunk = static_cast<uint16_t>(bytes - total > kMaxChunk ? kMaxChunk : bytes - total);
        const uint16_t done = chunk_request(total, chunk);
        total += done;
        if(file->error_id != FSE_OK || done < chunk) break;
    }
    return total;
}

void close_event(const void* message, void* context) {
    const auto* event = static_cast<const StorageEvent*>(message);
    if(event->type == StorageEventTypeFileClose || event->type == StorageEventTypeDirClose) {
        teko_event_flag_set(static_cast<TekoEventFlag*>(context), kCloseEvent);
    }
}

} // namespace

namespace {

// Sends an open request, and while the path is in use waits for a close anywhere and tries again. The
// subscription exists before the first try, so a close between a refusal and the wait is not lost.
bool open_with_retry(File* file, bool blocking, const std::function<bool()>& attempt) {
    if(!blocking) return attempt();
    TekoEventFlag* flag = teko_event_flag_alloc();
    TekoPubSub* hub = storage_get_pubsub(file->storage);
    TekoPubSubSubscription* subscription = teko_pubsub_subscribe(hub, close_event, flag);
    bool result;
    for(;;) {
        result = attempt();
        if(result || file->error_id != FSE_ALREADY_OPEN) break;
        teko_event_flag_wait(flag, kCloseEvent, TekoFlagWaitAny, TekoWaitForever);
    }
    teko_pubsub_unsubscribe(hub, subscription);
    teko_event_flag_free(flag);
    return result;
}

} // namespace

extern "C" {

const char* storage_error_get_desc(FS_Error error_id) {
    switch(error_id) {
    case FSE_OK:
        return "OK";
    case FSE_NOT_READY:
        return "filesystem not ready";
    case FSE_EXIST:
        return "file/dir already exist";
    case FSE_NOT_EXIST:
        return "file/dir not exist";
    case FSE_INVALID_PARAMETER:
        return "invalid parameter";
    case FSE_DENIED:
        return "access denied";
    case FSE_INVALID_NAME:
        return "invalid name/path";
    case FSE_INTERNAL:
        return "internal error";
    case FSE_NOT_IMPLEMENTED:
        return "function not implemented";
    case FSE_ALREADY_OPEN:
        return "file is already open";
    default:
        return "unknown error";
    }
}

const char* filesystem_api_error_get_desc(FS_Error error_id) {
    return storage_error_get_desc(error_id);
}

bool file_info_is_dir(const FileInfo* file_info) {
    teko_check(file_info);
    return file_info->flags & FSF_DIRECTORY;
}

TekoPubSub* storage_get_pubsub(Storage* storage) {
    teko_check(storage);
    return reinterpret_cast<StorageRequests*>(storage)->pubsub;
}

File* storage_file_alloc(Storage* storage) {
    teko_check(storage);
    auto* file = static_cast<File*>(calloc(1, sizeof(File)));
    teko_check(file);
    file->type = FileTypeClosed;
    file->error_id = FSE_OK;
    file->storage = storage;
    TEKO_LOG_T(kTag, "File/Dir %p alloc", static_cast<void*>(file));
    return file;
}

void storage_file_free(File* file) {
    teko_check(file);
    if(storage_file_is_open(file)) {
        if(storage_file_is_dir(file)) storage_dir_close(file);
        else storage_file_close(file);
    }
    TEKO_LOG_T(kTag, "File/Dir %p free", static_cast<void*>(file));
    free(file);
}

bool storage_file_is_open(File* file) {
    teko_check(file);
    return file->type != FileTypeClosed;
}

bool storage_file_is_dir(File* file) {
    teko_check(file);
    return file->type == FileTypeOpenDir;
}

FS_Error storage_file_get_error(File* file) {
    teko_check(file);
    return static_cast<FS_Error>(file->error_id);
}

const char* storage_file_get_error_desc(File* file) {
    return storage_error_get_desc(storage_file_get_error(file));
}

bool storage_file_open(File* file, const char* path, FS_AccessMode access_mode, FS_OpenMode open_mode) {
    teko_check(file);
    teko_check(path);
    file->type = FileTypeOpenFile;
    const bool blocking = !(open_mode & FSOM_NONBLOCKING);
    const bool result = open_with_retry(file, blocking, [&] {
        return request(file->storage, StorageCommandFileOpen,
                       [&](SAData& d) {
                           d.fopen.file = file;
                           d.fopen.path = path;
                           d.fopen.access_mode = access_mode;
                           d.fopen.open_mode = open_mode;
                           d.fopen.thread_id = teko_thread_get_current_id();
                       })
            .bool_value;
    });
    TEKO_LOG_T(kTag, "File %p - %p open (%s)", reinterpret_cast<void*>(ram_offset(file)),
               reinterpret_cast<void*>(static_cast<uintptr_t>(file->file_id)), path);
    return result;
}

bool storage_file_close(File* file) {
    const bool result = file_request(file, StorageCommandFileClose).bool_value;
    TEKO_LOG_T(kTag, "File %p - %p closed", reinterpret_cast<void*>(ram_offset(file)),
               reinterpret_cast<void*>(static_cast<uintptr_t>(file->file_id)));
    return result;
}

size_t storage_file_read(File* file, void* buff, size_t bytes_to_read) {
    teko_check(file);
    teko_check(buff || bytes_to_read == 0);
    return in_chunks(file, bytes_to_read, [&](size_t offset, uint16_t chunk) {
        return request(file->storage, StorageCommandFileRead,
                       [&](SAData& d) {
                           d.fread.file = file;
                           d.fread.buff = static_cast<uint8_t*>(buff) + offset;
                           d.fread.bytes_to_read = chunk;
                       })
            .uint16_value;
    });
}

size_t storage_file_write(File* file, const void* buff, size_t bytes_to_write) {
    teko_check(file);
    teko_check(buff || bytes_to_write == 0);
    return in_chunks(file, bytes_to_write, [&](size_t offset, uint16_t chunk) {
        return request(file->storage, StorageCommandFileWrite,
                       [&](SAData& d) {
                           d.fwrite.file = file;
                           d.fwrite.buff = static_cast<const uint8_t*>(buff) + offset;
                           d.fwrite.bytes_to_write = chunk;
                       })
            .uint16_value;
    });
}

bool storage_file_seek(File* file, uint32_t offset, bool from_start) {
    teko_check(file);
    return request(file->storage, StorageCommandFileSeek,
                   [&](SAData& d) {
                       d.fseek.file = file;
                       d.fseek.offset = offset;
                       d.fseek.from_start = from_start;
                   })
        .bool_value;
}

uint64_t storage_file_tell(File* file) {
    return file_request(file, StorageCommandFileTell).uint64_value;
}

bool storage_file_truncate(File* file) {
    return file_request(file, StorageCommandFileTruncate).bool_value;
}

uint64_t storage_file_size(File* file) {
    return file_request(file, StorageCommandFileSize).uint64_value;
}

bool storage_file_eof(File* file) {
    return file_request(file, StorageCommandFileEof).bool_value;
}

bool storage_file_exists(Storage* storage, const char* path) {
    FileInfo info;
    return storage_common_stat(storage, path, &info) == FSE_OK && !file_info_is_dir(&info);
}

bool storage_dir_exists(Storage* storage, const char* path) {
    FileInfo info;
    return storage_common_stat(storage, path, &info) == FSE_OK && file_info_is_dir(&info);
}

bool storage_common_exists(Storage* storage, const char* path) {
    return storage_common_stat(storage, path, nullptr) == FSE_OK;
}

bool storage_dir_open(File* file, const char* path) {
    teko_check(file);
    teko_check(path);
    file->type = FileTypeOpenDir;
    const bool result = open_with_retry(file, true, [&] {
        return request(file->storage, StorageCommandDirOpen,
                       [&](SAData& d) {
                           d.dopen.file = file;
                           d.dopen.path = path;
                           d.dopen.thread_id = teko_thread_get_current_id();
                       })
            .bool_value;
    });
    TEKO_LOG_T(kTag, "Dir %p - %p open (%s)", reinterpret_cast<void*>(ram_offset(file)),
               reinterpret_cast<void*>(static_cast<uintptr_t>(file->file_id)), path);
    return result;
}

bool storage_dir_close(File* file) {
    const bool result = file_request(file, StorageCommandDirClose).bool_value;
    TEKO_LOG_T(kTag, "Dir %p - %p closed", reinterpret_cast<void*>(ram_offset(file)),
               reinterpret_cast<void*>(static_cast<uintptr_t>(file->file_id)));
    return result;
}

bool storage_dir_read(File* file, FileInfo* fileinfo, char* name, uint16_t name_length) {
    teko_check(file);
    return request(file->storage, StorageCommandDirRead,
                   [&](SAData& d) {
                       d.dread.file = file;
                       d.dread.fileinfo = fileinfo;
                       d.dread.name = name;
                       d.dread.name_length = name_length;
                   })
        .bool_value;
}

bool storage_dir_rewind(File* file) {
    return file_request(file, StorageCommandDirRewind).bool_value;
}

FS_Error storage_common_timestamp(Storage* storage, const char* path, uint32_t* timestamp) {
    teko_check(path);
    teko_check(timestamp);
    return request(storage, StorageCommandCommonTimestamp,
                   [&](SAData& d) {
                       d.ctimestamp.path = path;
                       d.ctimestamp.timestamp = timestamp;
                       d.ctimestamp.thread_id = teko_thread_get_current_id();
                   })
        .error_value;
}

FS_Error storage_common_mtime(Storage* storage, const char* path, uint32_t* mtime) {
    teko_check(path);
    teko_check(mtime);
    return request(storage, StorageCommandCommonMtime,
                   [&](SAData& d) {
                       d.ctimestamp.path = path;
                       d.ctimestamp.timestamp = mtime;
                       d.ctimestamp.thread_id = teko_thread_get_current_id();
                   })
        .error_value;
}

FS_Error storage_common_stat(Storage* storage, const char* path, FileInfo* fileinfo) {
    teko_check(path);
    return request(storage, StorageCommandCommonStat,
                   [&](SAData& d) {
                       d.cstat.path = path;
                       d.cstat.fileinfo = fileinfo;
                       d.cstat.thread_id = teko_thread_get_current_id();
                   })
        .error_value;
}

FS_Error storage_common_remove(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandCommonRemove, path);
}

FS_Error storage_common_mkdir(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandCommonMkDir, path);
}

FS_Error storage_common_fs_info(Storage* storage, const char* fs_path, uint64_t* total_space, uint64_t* free_space,
                                bool* is_read_only) {
    teko_check(fs_path);
    teko_check(is_read_only);
    return request(storage, StorageCommandCommonFSInfo,
                   [&](SAData& d) {
                       d.cfsinfo.fs_path = fs_path;
                       d.cfsinfo.total_space = total_space;
                       d.cfsinfo.free_space = free_space;
                       d.cfsinfo.is_read_only = is_read_only;
                       d.cfsinfo.thread_id = teko_thread_get_current_id();
                   })
        .error_value;
}

static bool equivalent(Storage* storage, const char* path1, const char* path2, bool check_subdir) {
    teko_check(path1);
    teko_check(path2);
    return request(storage, StorageCommandCommonEquivalentPath,
                   [&](SAData& d) {
                       d.cequivpath.path1 = path1;
                       d.cequivpath.path2 = path2;
                       d.cequivpath.check_subdir = check_subdir;
                       d.cequivpath.thread_id = teko_thread_get_current_id();
                   })
        .bool_value;
}

bool storage_common_equivalent_path(Storage* storage, const char* path1, const char* path2) {
    return equivalent(storage, path1, path2, false);
}

bool storage_common_is_subdir(Storage* storage, const char* parent, const char* child) {
    return equivalent(storage, parent, child, true);
}

void storage_common_resolve_path_and_ensure_app_directory(Storage* storage, TekoString* path) {
    teko_check(path);
    request(storage, StorageCommandCommonResolvePath, [&](SAData& d) {
        d.cresolvepath.path = path;
        d.cresolvepath.thread_id = teko_thread_get_current_id();
    });
}

void storage_common_shutdown(Storage* storage) {
    request(storage, StorageCommandCommonShutdown, [](SAData&) {});
}

FS_Error storage_sd_format(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandSDFormat, path);
}

FS_Error storage_sd_make_filesystem(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandSDMakePartitions, path);
}

FS_Error storage_sd_info(Storage* storage, const char* path, SDInfo* info) {
    teko_check(path);
    teko_check(info);
    return request(storage, StorageCommandSDInfo,
                   [&](SAData& d) {
                       d.sdinfo.path = path;
                       d.sdinfo.info = info;
                       d.sdinfo.thread_id = teko_thread_get_current_id();
                   })
        .error_value;
}

FS_Error storage_sd_status(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandSDStatus, path);
}

FS_Error storage_sd_mount(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandSDMount, path);
}

FS_Error storage_sd_unmount(Storage* storage, const char* path) {
    return path_request(storage, StorageCommandSDUnmount, path);
}

void storage_backup_set_readonly(Storage* storage, bool readonly) {
    request(storage, StorageCommandBackupReadOnly, [&](SAData& d) { d.readonly.readonly = readonly; });
}

} // extern "C"
