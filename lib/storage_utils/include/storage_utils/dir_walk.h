#pragma once

// Lists a folder tree entry by entry (a folder before its contents) with one open directory handle.

#include <storage.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    DirWalkOK = 0,
    DirWalkError = 1,
    DirWalkLast = 2,
} DirWalkResult;

/** false hides the entry from the caller; a hidden folder is still walked into. */
typedef bool (*DirWalkFilterCb)(const char* name, FileInfo* info, void* context);

typedef struct DirWalk DirWalk;

DirWalk* dir_walk_alloc(Storage* storage);
void dir_walk_free(DirWalk* dir_walk);
void dir_walk_set_recursive(DirWalk* dir_walk, bool recursive);
void dir_walk_set_filter_cb(DirWalk* dir_walk, DirWalkFilterCb cb, void* context);
bool dir_walk_open(DirWalk* dir_walk, const char* path);
/** return_path gets "folder/name"; both outputs may be null. */
DirWalkResult dir_walk_read(DirWalk* dir_walk, TekoString* return_path, FileInfo* fileinfo);
FS_Error dir_walk_get_error(DirWalk* dir_walk);
void dir_walk_close(DirWalk* dir_walk);
/** A filter that passes folders only. */
bool dir_walk_is_dir_callback(const char* path, FileInfo* info, void* context);

#ifdef __cplusplus
}
#endif
