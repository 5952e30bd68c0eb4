/*
 * Serves the storage thread's requests: storage_process_message picks a handler by command, runs
 * it and then releases the waiting caller. A path is checked for relative components, copied into
 * path_aliased, rewritten by the alias rule, matched to a partition and turned into a driver path
 * in path_storage just before the driver call. Requests share these two work strings, so only one
 * may be in progress at a time. A handle finds its partition through the open records, which
 * file_open and dir_open add and close_handle removes. The driver is reached only through the
 * partition's fs_api table.
 */
#include "storage_i.h"

#include <core/check.h>
#include <core/log.h>

#include <teko_hal_rtc.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kTag = "StorageProcessing";

// Shared by both partitions, so two open records do not get the same id merely by lying on
// different volumes.
uint32_t g_next_file_id = 1;

// A component "." or ".." would let an application's alias climb out of its own folder.
bool has_relative_component(const char* path) {
    const char* p = path;
    while(*p) {
        while(*p == '/' || *p == '\\') p++;
        const char* start = p;
        while(*p && *p != '/' && *p != '\\') p++;
        const size_t length = static_cast<size_t>(p - start);
        // Only whole components count: "/ext/../x" and "/ext/." are caught, while "/ext/.cache"
        // and "/ext/..." pass.
        if((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.')) return true;
    }
    return false;
}

// Accepts exactly a four-character root, alone or followed by a slash: "/ext" and "/ext/a" pass,
// "/extra" fails at index 4. The comparison is case-sensitive, unlike the one for the rest of the
// path in same_volume_path.
StorageType storage_get_type_by_path(const char* path) {
    const size_t length = strlen(path);
    if(length > 4 && path[4] != '/') return ST_MAX;
    // Has to come before the comparisons, which read four bytes.
    if(length < 4) return ST_MAX;
    if(memcmp(path, STORAGE_EXT_PATH_PREFIX, 4) == 0) return ST_EXT;
    if(memcmp(path, STORAGE_BKP_PATH_PREFIX, 4) == 0) return ST_BKP;
    return ST_MAX;
}

bool starts_with_root(const char* path, const char* root) {
    const size_t length = strlen(root);
    return strncmp(path, root, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// Tells two failures apart: FSE_INVALID_NAME for a path outside both roots, and FSE_NOT_READY for
// a known partition that is not mounted. On either one `data` is left untouched.
FS_Error storage_get_data(Storage* app, const char* path, StorageData** data) {
    const StorageType type = storage_get_type_by_path(path);
    if(type == ST_MAX) return FSE_INVALID_NAME;
    if(app->storage[type].status != StorageStatusOK) return FSE_NOT_READY;
    *data = &app->storage[type];
    return FSE_OK;
}

// Builds the driver's path in app->path_storage. The result lasts only until the next call, so two
// driver paths cannot be held at once.
const char* cstr_storage_path(Storage* app, StorageData* data, const char* path) {
    // The index comes from pointer arithmetic, so `data` must be an element of app->storage.
    const StorageType type = static_cast<StorageType>(data - app->storage);
    if(type > ST_EXT) teko_crash("Invalid storage type");
    teko_string_set_str(app->path_storage, data->fs_api->storage.prefix(data));
    teko_string_cat_str(app->path_storage, path + 4);
    return teko_string_get_cstr(app->path_storage);
}

// The stamp set last on either partition. The FAT driver's clock reads it to date the files it
// writes.
uint32_t g_latest_timestamp;

// Paths as the volume compares them: case-insensitive, either separator, repeated and trailing ones ignored.
bool same_volume_path(const char* a, const char* b) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    for(;;) {
        while(separator(*a) && separator(a[1])) a++;
        while(separator(*b) && separator(b[1])) b++;
        // A single separator before the terminator counts as the end. Repeated ones were collapsed
        // above, so "/ext//A/" and "/ext/a" come out equal.
        const bool a_end = *a == '\0' || (separator(*a) && a[1] == '\0');
        const bool b_end = *b == '\0' || (separator(*b) && b[1] == '\0');
        // When only one path has ended the two differ, as with "/ext/a" and "/ext/a/b".
        if(a_end || b_end) return a_end && b_end;
        if(separator(*a) && separator(*b)) {
            a++;
            b++;
            continue;
        }
        // The casts keep bytes above 127 from reaching tolower as negative values, for which its
        // behaviour is undefined.
        if(tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
        a++;
        b++;
    }
}

// Several handles may share a path only when each of them is read-only. A directory has access
// mode 0, which is not FSAM_READ, so it conflicts with any other handle on the same path. Passing
// 0 therefore asks whether the path is open at all.
bool storage_path_already_open(StorageData* data, const char* path, uint8_t access_mode) {
    for(StorageFile* record = data->files; record; record = record->next) {
        if(!same_volume_path(teko_string_get_cstr(record->path), path)) continue;
        if(record->access_mode == FSAM_READ && access_mode == FSAM_READ) continue;
        return true;
    }
    return false;
}

// Adds the record at the head of the list and writes its id into the File; later calls need both
// to find the handle again. The path is stored after the alias rule, so opens through an alias and
// through the real path are seen as the same file.
StorageFile* storage_file_register(StorageData* data, File* file, const char* path, uint8_t access_mode) {
    auto* record = static_cast<StorageFile*>(calloc(1, sizeof(StorageFile)));
    teko_check(record);
    record->file = file;
    record->path = teko_string_alloc_set_str(path);
    record->access_mode = access_mode;
    record->id = g_next_file_id++;
    // After 4294967295 the counter wraps, and 0 is skipped, so no record gets the id 0.
    if(g_next_file_id == 0) g_next_file_id = 1;
    record->next = data->files;
    data->files = record;
    file->file_id = record->id;
    return record;
}

void storage_file_unregister(StorageData* data, File* file) {
    // Walks the links rather than the records, so the first record is removed the same way as one
    // in the middle. A File without a record changes nothing.
    for(StorageFile** link = &data->files; *link; link = &(*link)->next) {
        if((*link)->id == file->file_id && (*link)->file == file) {
            StorageFile* record = *link;
            *link = record->next;
            teko_string_free(record->path);
            free(record);
            return;
        }
    }
}

// Searches both partitions, because a File does not say which one it belongs to. Null means the
// File is not open.
StorageData* get_storage_by_file(Storage* app, File* file) {
    for(auto& data : app->storage) {
        for(StorageFile* record = data.files; record; record = record->next) {
            if(record->id == file->file_id && record->file == file) return &data;
        }
    }
    return nullptr;
}

// The alias rule on `path`, in place. With `create`, a missing data folder is made (results ignored).
void storage_process_alias(Storage* app, TekoString* path, TekoThreadId thread_id, bool create);

// Folders below the volume's root in `path` ("/ext/a/b" is 2).
size_t folder_depth(const char* path) {
    size_t depth = 0;
    bool in_name = false;
    for(const char* c = path; *c; c++) {
        if(*c == '/') {
            in_name = false;
        } else if(!in_name) {
            in_name = true;
            depth++;
        }
    }
    // The first name is the root itself and is not counted. The test keeps a path without names at
    // 0 instead of wrapping round.
    return depth > 0 ? depth - 1 : 0;
}

// Expects a path that has already been through the alias rule. storage_process_alias calls it for
// the data folder too, so a read-only partition and the depth limit apply there as well.
FS_Error mkdir_handler(Storage* app, const char* path) {
    StorageData* data = nullptr;
    FS_Error error = storage_get_data(app, path, &data);
    if(error != FSE_OK) return error;
    if(data->read_only) return FSE_DENIED;
    // Whatever walks the tree must get through it: a path of folders made a few at a time (one archive
    // extracted) has no other bound.
    if(folder_depth(path) > STORAGE_MAX_FOLDER_DEPTH) return FSE_INVALID_NAME;
    storage_refresh_timestamp(data);
    return data->fs_api->common.mkdir(data, cstr_storage_path(app, data, path));
}

void storage_process_alias(Storage* app, TekoString* path, TekoThreadId thread_id, bool create) {
    const char* appid = teko_thread_get_appid(thread_id);
    // Threads without an application id share one folder of this name.
    if(!appid) appid = "system";
    const char* text = teko_string_get_cstr(path);
    if(starts_with_root(text, STORAGE_APP_DATA_PATH_PREFIX)) {
        TekoString* folder = teko_string_alloc_printf("/ext/apps_data/%s", appid);
        // Only the first 5 characters are replaced, so whatever follows them in the request stays.
        // The assets branch does the same with 7 characters.
        teko_string_replace_at(path, 0, 5, teko_string_get_cstr(folder));
        if(create) {
            // The work string path_storage is free while the alias is being resolved.
            StorageData* data = nullptr;
            FileInfo info;
            const char* dir = teko_string_get_cstr(folder);
            // A stat on each use saves two mkdir calls in the usual case that the folder is there.
            // `&&` keeps `data` from being used while the partition is not ready.
            bool present = storage_get_data(app, dir, &data) == FSE_OK &&
                           data->fs_api->common.stat(data, cstr_storage_path(app, data, dir), &info) == FSE_OK;
            if(!present) {
                // The parent comes first, since mkdir makes one level only. When it already exists
                // the call fails, and that failure does not stop the second one.
                mkdir_handler(app, "/ext/apps_data");
                mkdir_handler(app, dir);
            }
            teko_string_reset(app->path_storage);
        }
        teko_string_free(folder);
    } else if(starts_with_root(text, STORAGE_APP_ASSETS_PATH_PREFIX)) {
        TekoString* folder = teko_string_alloc_printf("/ext/apps_assets/%s", appid);
        teko_string_replace_at(path, 0, 7, teko_string_get_cstr(folder));
        teko_string_free(folder);
    }
}

// Copies a request path into path_aliased and rewrites it; null when it has a relative component.
const char* prepare_path(Storage* app, const char* path, TekoThreadId thread_id, bool create) {
    if(has_relative_component(path)) return nullptr;
    teko_string_set_str(app->path_aliased, path);
    storage_process_alias(app, app->path_aliased, thread_id, create);
    // The result points into path_aliased, a different string from path_storage, so it stays
    // readable while cstr_storage_path builds the driver path from it. It ends with the next
    // prepare_path or with the request.
    return teko_string_get_cstr(app->path_aliased);
}

// For errors the service raises itself. The 0 overwrites a FatFs code left by an earlier
// operation, which would otherwise seem to belong to this one.
void set_file_error(File* file, FS_Error error) {
    file->error_id = error;
    file->internal_error_id = 0;
}

// Resolves the path, then checks partition, sharing and write protection before it registers the
// handle and calls the driver. A refusal up to that point leaves no record. After a failed driver
// open the record stays until a close request removes it.
bool file_open(Storage* app, SAData* d) {
    File* file = d->fopen.file;
    const char* path = prepare_path(app, d->fopen.path, d->fopen.thread_id, true);
    if(!path) {
        set_file_error(file, FSE_INVALID_NAME);
        return false;
    }
    StorageData* data = nullptr;
    FS_Error error = storage_get_data(app, path, &data);
    if(error != FSE_OK) {
        set_file_error(file, error);
        return false;
    }
    // Has to run before storage_file_register, or the new record would be found as a conflict with
    // itself.
    if(storage_path_already_open(data, path, d->fopen.access_mode)) {
        set_file_error(file, FSE_ALREADY_OPEN);
        return false;
    }
    constexpr uint8_t kChanging = FSOM_OPEN_ALWAYS | FSOM_OPEN_APPEND | FSOM_CREATE_NEW | FSOM_CREATE_ALWAYS;
    // Creating or truncating changes the volume even without write access.
    if(data->read_only && ((d->fopen.access_mode & FSAM_WRITE) || (d->fopen.open_mode & kChanging))) {
        set_file_error(file, FSE_DENIED);
        return false;
    }
    // Comes before the driver call, because a file created by the open is dated from this stamp.
    if(d->fopen.access_mode & FSAM_WRITE) storage_refresh_timestamp(data);
    // The driver's open looks the record up by id to attach its object, so registering cannot wait
    // until the open has succeeded.
    storage_file_register(data, file, path, d->fopen.access_mode);
    return data->fs_api->file.open(data, file, cstr_storage_path(app, data, path), d->fopen.access_mode,
                                   d->fopen.open_mode);
}

bool dir_open(Storage* app, SAData* d) {
    File* file = d->dopen.file;
    const char* path = prepare_path(app, d->dopen.path, d->dopen.thread_id, true);
    if(!path) {
        set_file_error(file, FSE_INVALID_NAME);
        return false;
    }
    StorageData* data = nullptr;
    FS_Error error = storage_get_data(app, path, &data);
    if(error != FSE_OK) {
        set_file_error(file, error);
        return false;
    }
    // Directories are exclusive: a second open of the same folder is refused until the first
    // handle is closed.
    if(storage_path_already_open(data, path, 0)) {
        set_file_error(file, FSE_ALREADY_OPEN);
        return false;
    }
    storage_file_register(data, file, path, 0);
    return data->fs_api->dir.open(data, file, cstr_storage_path(app, data, path));
}

// `dir` only selects the event that is published; which driver close runs depends on file->type.
// The driver goes first because it reaches its object through the record, and the record is
// removed even when that close fails.
bool close_handle(Storage* app, File* file, bool dir) {
    StorageData* data = get_storage_by_file(app, file);
    // Catches a File that was never opened and one closed before. Either gets
    // FSE_INVALID_PARAMETER, and no event is published.
    if(!data || file->type == FileTypeClosed) {
        set_file_error(file, FSE_INVALID_PARAMETER);
        return false;
    }
    const bool result =
        file->type == FileTypeOpenDir ? data->fs_api->dir.close(data, file) : data->fs_api->file.close(data, file);
    storage_file_unregister(data, file);
    StorageEvent event = {static_cast<uint8_t>(dir ? StorageEventTypeDirClose : StorageEventTypeFileClose)};
    teko_pubsub_publish(app->requests.pubsub, &event);
    file->type = FileTypeClosed;
    return result;
}

StorageData* file_data_or_fail(Storage* app, File* file) {
    StorageData* data = get_storage_by_file(app, file);
    if(!data) set_file_error(file, FSE_INVALID_PARAMETER);
    return data;
}

void remove_trailing_slashes(TekoString* path) {
    // Stops at one character, so "/" stays as it is.
    while(teko_string_size(path) > 1 && teko_string_get_char(path, teko_string_size(path) - 1) == '/') {
        teko_string_replace_at(path, teko_string_size(path) - 1, 1, "");
    }
}

// Works on its own copies, because two paths have to be held at the same time and path_aliased has
// room for one. The alias rule runs without creating folders, so a comparison changes nothing on
// the volume.
bool equivalent_path(Storage* app, SAData* d) {
    if(has_relative_component(d->cequivpath.path1) || has_relative_component(d->cequivpath.path2)) return false;
    TekoString* path1 = teko_string_alloc_set_str(d->cequivpath.path1);
    TekoString* path2 = teko_string_alloc_set_str(d->cequivpath.path2);
    remove_trailing_slashes(path1);
    remove_trailing_slashes(path2);
    storage_process_alias(app, path1, d->cequivpath.thread_id, false);
    storage_process_alias(app, path2, d->cequivpath.thread_id, false);
    // Asks whether path2 is path1 or lies below it, by cutting path2 to the length of path1.
    // "/ext/a/" against "/ext/a/b/" compares "/ext/a/" with itself and holds. "/ext/ab/" is cut to
    // "/ext/ab", which differs; without the added slashes it would count as a child.
    if(d->cequivpath.check_subdir) {
        teko_string_push_back(path1, '/');
        teko_string_push_back(path2, '/');
        if(teko_string_size(path2) > teko_string_size(path1)) {
            TekoString* cut = teko_string_alloc();
            teko_string_set_n(cut, path2, 0, teko_string_size(path1));
            teko_string_move(path2, cut);
        }
    }
    bool result = false;
    StorageData* data1 = nullptr;
    StorageData* data2 = nullptr;
    // Both partitions must be mounted and be the same one. Any failure reads as "not equivalent",
    // since the request has no way to return an error.
    if(storage_get_data(app, teko_string_get_cstr(path1), &data1) == FSE_OK &&
       storage_get_data(app, teko_string_get_cstr(path2), &data2) == FSE_OK && data1 == data2) {
        result = data1->fs_api->common.equivalent_path(teko_string_get_cstr(path1), teko_string_get_cstr(path2));
    }
    teko_string_free(path1);
    teko_string_free(path2);
    return result;
}

// Brings pending writes to the volume and then closes the gate, in that order. The handles stay
// open and registered, so they are still there when the service opens again.
void shutdown(Storage* app) {
    for(auto& data : app->storage) {
        if(data.read_only) continue;
        for(StorageFile* record = data.files; record; record = record->next) {
            // Only handles with write access can hold unwritten data. Directories have mode 0 and
            // are passed over, which matters because sync expects a file object.
            if(record->access_mode & FSAM_WRITE) data.fs_api->file.sync(&data, record->file);
        }
    }
    teko_event_flag_clear(app->shutdown_gate, STORAGE_GATE_OPEN);
    TEKO_LOG_I(kTag, "Storage shutdown done");
}

// Path requests: the partition of the path after the alias rule, or the error that ends the request.
struct PathTarget {
    FS_Error error;
    // Null unless `error` is FSE_OK, so the handlers test `error` first.
    StorageData* data;
    // Points into app->path_aliased; null when the path had a relative component.
    const char* path;
};

// The common start of the path requests. It demands a mounted partition, so requests that must
// also work on an unmounted one, format and mount, look up the type themselves.
PathTarget target(Storage* app, const char* request_path, TekoThreadId thread_id, bool create) {
    PathTarget t{FSE_OK, nullptr, prepare_path(app, request_path, thread_id, create)};
    if(!t.path) {
        t.error = FSE_INVALID_NAME;
        return t;
    }
    t.error = storage_get_data(app, t.path, &t.data);
    return t;
}

} // namespace

namespace {

// One handler per request, in the order of StorageCommand; each fills the request's return value.
using Handler = void (*)(Storage* app, StorageCommand command, SAData* d, SAReturn* r);

void handle_file_open(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    r->bool_value = file_open(app, d);
}

void handle_file_close(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    r->bool_value = close_handle(app, d->file.file, false);
}

void handle_dir_close(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    r->bool_value = close_handle(app, d->file.file, true);
}

void handle_file_read(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    StorageData* data = file_data_or_fail(app, d->fread.file);
    r->uint16_value = data ? data->fs_api->file.read(data, d->fread.file, d->fread.buff, d->fread.bytes_to_read) : 0;
}

// A refused write returns 0 bytes and leaves the reason in the File. Write protection is tested
// again here because it can be switched on while a file is already open for writing.
void handle_file_write(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    StorageData* data = file_data_or_fail(app, d->fwrite.file);
    if(!data) {
        r->uint16_value = 0;
    } else if(data->read_only) {
        set_file_error(d->fwrite.file, FSE_DENIED);
        r->uint16_value = 0;
    } else {
        storage_refresh_timestamp(data);
        r->uint16_value = data->fs_api->file.write(data, d->fwrite.file, d->fwrite.buff, d->fwrite.bytes_to_write);
    }
}

void handle_file_seek(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    StorageData* data = file_data_or_fail(app, d->fseek.file);
    // The null test comes first, so a File that is not open gives false and the driver is not
    // called.
    r->bool_value = data && data->fs_api->file.seek(data, d->fseek.file, d->fseek.offset, d->fseek.from_start);
}

// Tell, size and end-of-file: a failed handle leaves the return value as the client set it.
void handle_file_query(Storage* app, StorageCommand command, SAData* d, SAReturn* r) {
    File* file = d->file.file;
    StorageData* data = file_data_or_fail(app, file);
    if(!data) return;
    if(command == StorageCommandFileTell) r->uint64_value = data->fs_api->file.tell(data, file);
    else if(command == StorageCommandFileSize) r->uint64_value = data->fs_api->file.size(data, file);
    else r->bool_value = data->fs_api->file.eof(data, file);
}

// Truncate and sync change the partition.
void handle_file_change(Storage* app, StorageCommand command, SAData* d, SAReturn* r) {
    File* file = d->file.file;
    StorageData* data = file_data_or_fail(app, file);
    if(!data) return;
    if(data->read_only) {
        set_file_error(file, FSE_DENIED);
        return;
    }
    // The stamp moves before the driver call, as it is the time FatFs writes into the directory
    // entry.
    storage_refresh_timestamp(data);
    r->bool_value = command == StorageCommandFileTruncate ? data->fs_api->file.truncate(data, file)
                                                          : data->fs_api->file.sync(data, file);
}

void handle_dir_open(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    r->bool_value = dir_open(app, d);
}

void handle_dir_read(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    StorageData* data = file_data_or_fail(app, d->dread.file);
    r->bool_value =
        data && data->fs_api->dir.read(data, d->dread.file, d->dread.fileinfo, d->dread.name, d->dread.name_length);
}

void handle_dir_rewind(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    StorageData* data = file_data_or_fail(app, d->file.file);
    r->bool_value = data && data->fs_api->dir.rewind(data, d->file.file);
}

// Answers from memory: the stamp belongs to the whole partition, whatever path was given.
// handle_mtime reads the time of the one file from the volume instead.
void handle_timestamp(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    PathTarget t = target(app, d->ctimestamp.path, d->ctimestamp.thread_id, false);
    if(t.error == FSE_OK) *d->ctimestamp.timestamp = t.data->timestamp;
    r->error_value = t.error;
}

void handle_mtime(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    PathTarget t = target(app, d->ctimestamp.path, d->ctimestamp.thread_id, false);
    r->error_value = t.error == FSE_OK ? t.data->fs_api->common.mtime(t.data, cstr_storage_path(app, t.data, t.path),
                                                                      d->ctimestamp.timestamp)
                                       : t.error;
}

void handle_stat(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    PathTarget t = target(app, d->cstat.path, d->cstat.thread_id, false);
    r->error_value = t.error == FSE_OK ? t.data->fs_api->common.stat(t.data, cstr_storage_path(app, t.data, t.path),
                                                                     d->cstat.fileinfo)
                                       : t.error;
}

void handle_remove(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    PathTarget t = target(app, d->path.path, d->path.thread_id, false);
    // Mode 0 matches any open handle, so even a file open only for reading cannot be removed. This
    // test precedes the read-only one, and so an open file on a protected partition reports
    // FSE_ALREADY_OPEN.
    if(t.error == FSE_OK && storage_path_already_open(t.data, t.path, 0)) t.error = FSE_ALREADY_OPEN;
    if(t.error == FSE_OK && t.data->read_only) t.error = FSE_DENIED;
    if(t.error == FSE_OK) {
        storage_refresh_timestamp(t.data);
        t.error = t.data->fs_api->common.remove(t.data, cstr_storage_path(app, t.data, t.path));
    }
    r->error_value = t.error;
}

void handle_mkdir(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    // The alias rule may make the application's data folder first. A request for that very folder
    // then finds it present and gets the driver's "exists" error.
    const char* path = prepare_path(app, d->path.path, d->path.thread_id, true);
    r->error_value = path ? mkdir_handler(app, path) : FSE_INVALID_NAME;
}

void handle_fs_info(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    const char* path = prepare_path(app, d->cfsinfo.fs_path, d->cfsinfo.thread_id, false);
    r->error_value = path ? storage_process_fs_info(app, path, d->cfsinfo.total_space, d->cfsinfo.free_space,
                                                    d->cfsinfo.is_read_only)
                          : FSE_INVALID_NAME;
}

void handle_format(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    const char* path = prepare_path(app, d->path.path, d->path.thread_id, false);
    // Looks up the type only and skips the mounted test, since a partition without a readable file
    // system is the one that needs formatting.
    const StorageType type = path ? storage_get_type_by_path(path) : ST_MAX;
    if(type == ST_MAX) {
        r->error_value = FSE_INVALID_NAME;
    } else if(app->storage[type].read_only) {
        r->error_value = FSE_DENIED;
    } else {
        StorageData* data = &app->storage[type];
        r->error_value = data->fs_api->storage.format(data);
        storage_refresh_timestamp(data);
    }
}

// Takes the path "/" and nothing else, because the whole card is rewritten. Both partitions must
// be writable, and the start-up sequence protects a backup it has accepted, so that flag has to be
// cleared first. Both stamps move even after a failure, as part of the card may have changed by
// then.
void handle_make_partitions(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    if(strcmp(d->path.path, "/") != 0) {
        r->error_value = FSE_INVALID_NAME;
    } else if(app->storage[ST_BKP].read_only || app->storage[ST_EXT].read_only) {
        r->error_value = FSE_DENIED;
    } else {
        r->error_value = storage_ext_mk_partititons();
        storage_refresh_timestamp(&app->storage[ST_BKP]);
        storage_refresh_timestamp(&app->storage[ST_EXT]);
    }
}

void handle_mount_or_unmount(Storage* app, StorageCommand command, SAData* d, SAReturn* r) {
    PathTarget t{FSE_OK, nullptr, prepare_path(app, d->path.path, d->path.thread_id, false)};
    const StorageType type = t.path ? storage_get_type_by_path(t.path) : ST_MAX;
    // A mount request is how an unmounted partition comes back, so it needs only a valid root.
    if(type == ST_MAX) t.error = FSE_INVALID_NAME;
    else if(command == StorageCommandSDUnmount) t.error = storage_get_data(app, t.path, &t.data);
    else t.data = &app->storage[type];
    // The backup counts as read-only after a normal start, so it can be neither mounted nor
    // unmounted until its flag is cleared.
    if(t.error == FSE_OK && t.data->read_only) t.error = FSE_DENIED;
    if(t.error == FSE_OK) {
        t.error = command == StorageCommandSDMount ? t.data->fs_api->storage.mount(t.data)
                                                   : t.data->fs_api->storage.unmount(t.data);
        storage_refresh_timestamp(t.data);
    }
    r->error_value = t.error;
}

void handle_sd_info(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    PathTarget t = target(app, d->sdinfo.path, d->sdinfo.thread_id, false);
    if(t.error == FSE_OK) {
        t.error = t.data->fs_api->storage.info(t.data, d->sdinfo.info);
        storage_refresh_timestamp(t.data);
    }
    r->error_value = t.error;
}

// The lookup itself is the answer: FSE_OK when mounted, FSE_NOT_READY when not, FSE_INVALID_NAME
// for a path outside both roots. The card is not touched.
void handle_sd_status(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    r->error_value = target(app, d->path.path, d->path.thread_id, false).error;
}

// Rewrites the caller's own string in place and reports nothing back. A path with a relative
// component is left exactly as it came.
void handle_resolve_path(Storage* app, StorageCommand, SAData* d, SAReturn*) {
    if(!has_relative_component(teko_string_get_cstr(d->cresolvepath.path))) {
        storage_process_alias(app, d->cresolvepath.path, d->cresolvepath.thread_id, true);
    }
}

void handle_equivalent_path(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    r->bool_value = equivalent_path(app, d);
}

// Only flips the flag that the handlers test; the volume is not remounted. Setting it also stops
// later writes on files that are already open.
void handle_backup_read_only(Storage* app, StorageCommand, SAData* d, SAReturn* r) {
    app->storage[ST_BKP].read_only = d->readonly.readonly;
    r->bool_value = true;
}

void handle_shutdown(Storage* app, StorageCommand, SAData*, SAReturn*) {
    shutdown(app);
}

// Indexed by the numeric value of the command, so the order must match StorageCommand. A new
// command needs its entry at the same position.
constexpr Handler kHandlers[] = {
    handle_file_open, // StorageCommandFileOpen
    handle_file_close, // StorageCommandFileClose
    handle_file_read, // StorageCommandFileRead
    handle_file_write, // StorageCommandFileWrite
    handle_file_seek, // StorageCommandFileSeek
    handle_file_query, // StorageCommandFileTell
    handle_file_change, // StorageCommandFileTruncate
    handle_file_query, // StorageCommandFileSize
    handle_file_change, // StorageCommandFileSync
    handle_file_query, // StorageCommandFileEof
    handle_dir_open, // StorageCommandDirOpen
    handle_dir_close, // StorageCommandDirClose
    handle_dir_read, // StorageCommandDirRead
    handle_dir_rewind, // StorageCommandDirRewind
    handle_timestamp, // StorageCommandCommonTimestamp
    handle_stat, // StorageCommandCommonStat
    handle_remove, // StorageCommandCommonRemove
    handle_mkdir, // StorageCommandCommonMkDir
    handle_fs_info, // StorageCommandCommonFSInfo
    handle_format, // StorageCommandSDFormat
    handle_make_partitions, // StorageCommandSDMakePartitions
    handle_mount_or_unmount, // StorageCommandSDUnmount
    handle_sd_info, // StorageCommandSDInfo
    handle_sd_status, // StorageCommandSDStatus
    handle_resolve_path, // StorageCommandCommonResolvePath
    handle_mount_or_unmount, // StorageCommandSDMount
    handle_equivalent_path, // StorageCommandCommonEquivalentPath
    handle_backup_read_only, // StorageCommandBackupReadOnly
    handle_shutdown, // StorageCommandCommonShutdown
    handle_mtime, // StorageCommandCommonMtime
};
// Catches a missing or surplus entry at build time. It compares the counts only, so two entries in
// the wrong order would still pass.
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == StorageCommandCount, "one handler per storage command");

} // namespace

extern "C" {

// Stores one clock reading in both places, so the partition's stamp and the time FatFs gives to
// files cannot differ by a tick.
void storage_refresh_timestamp(StorageData* data) {
    data->timestamp = storage_clock_now();
    g_latest_timestamp = data->timestamp;
}

uint32_t storage_latest_timestamp(void) {
    return g_latest_timestamp;
}

uint32_t storage_clock_now(void) {
    return static_cast<uint32_t>(teko_hal_rtc_get_timestamp());
}

const char* storage_data_status_text(StorageData* data) {
    switch(data->status) {
    case StorageStatusOK:
        return "ok";
    case StorageStatusNotReady:
        return "not ready";
    case StorageStatusNotMounted:
        return "not mounted";
    case StorageStatusNoFS:
        return "no filesystem";
    case StorageStatusNotAccessible:
        return "not accessible";
    case StorageStatusErrorInternal:
        return "internal";
    default:
        return "unknown";
    }
}

// `ro` is written without a null test and only once the partition is found ready; total and
// free_space are passed on to the driver. The path must already be resolved, since no alias rule
// is applied here.
FS_Error storage_process_fs_info(Storage* app, const char* path, uint64_t* total, uint64_t* free_space, bool* ro) {
    StorageData* data = nullptr;
    const FS_Error error = storage_get_data(app, path, &data);
    if(error != FSE_OK) return error;
    *ro = data->read_only;
    return data->fs_api->common.fs_info(data, cstr_storage_path(app, data, path), total, free_space);
}

// Runs one request from start to finish on the storage thread. The handlers write their results
// through pointers in the message, which is why the caller stays blocked until the end.
void storage_process_message(Storage* app, StorageMessage* message) {
    // A command past the table executes nothing; its caller is released all the same.
    const size_t index = static_cast<size_t>(message->command);
    if(index < sizeof(kHandlers) / sizeof(kHandlers[0])) {
        kHandlers[index](app, message->command, message->data, message->return_data);
    }
    // Both work strings are emptied after each request, so pointers returned by prepare_path and
    // cstr_storage_path must not be kept beyond it.
    teko_string_reset(app->path_aliased);
    teko_string_reset(app->path_storage);
    // Has to be the last step. Once released, the caller may give up the request data and the
    // return value, so nothing in the message may be used after this.
    api_lock_unlock(message->lock);
}

} // extern "C"
