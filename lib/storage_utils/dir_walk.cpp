#include "storage_utils/dir_walk.h"

#include <core/check.h>

#include <cstdlib>
#include <vector>

struct DirWalk {
    File* file;
    TekoString* path;
    std::vector<uint32_t> index_list;
    uint32_t current_index;
    bool recursive;
    DirWalkFilterCb filter_cb;
    void* filter_context;
};

namespace {

constexpr uint16_t kNameSize = 256;

// Back to the parent folder at the entry after the one the walk descended into.
bool ascend(DirWalk* w, char* name) {
    const uint32_t saved = w->index_list.back();
    w->index_list.pop_back();
    storage_dir_close(w->file);
    const size_t slash = teko_string_search_rchar(w->path, '/', 0);
    if(slash != TEKO_STRING_NOT_FOUND) {
        TekoString* parent = teko_string_alloc();
        teko_string_set_n(parent, w->path, 0, slash);
        teko_string_move(w->path, parent);
    }
    if(!storage_dir_open(w->file, teko_string_get_cstr(w->path))) return false;
    for(w->current_index = 0; w->current_index < saved; w->current_index++) {
        if(!storage_dir_read(w->file, nullptr, name, kNameSize)) return false;
    }
    return true;
}

} // namespace

extern "C" {

DirWalk* dir_walk_alloc(Storage* storage) {
    teko_check(storage);
    auto* w = new DirWalk{};
    w->file = storage_file_alloc(storage);
    w->path = teko_string_alloc();
    w->recursive = true;
    return w;
}

void dir_walk_free(DirWalk* dir_walk) {
    teko_check(dir_walk);
    storage_file_free(dir_walk->file);
    teko_string_free(dir_walk->path);
    delete dir_walk;
}

void dir_walk_set_recursive(DirWalk* dir_walk, bool recursive) {
    teko_check(dir_walk);
    dir_walk->recursive = recursive;
}

void dir_walk_set_filter_cb(DirWalk* dir_walk, DirWalkFilterCb cb, void* context) {
    teko_check(dir_walk);
    dir_walk->filter_cb = cb;
    dir_walk->filter_context = context;
}

bool dir_walk_open(DirWalk* dir_walk, const char* path) {
    teko_check(dir_walk);
    teko_check(path);
    teko_string_set_str(dir_walk->path, path);
    dir_walk->current_index = 0;
    return storage_dir_open(dir_walk->file, path);
}

DirWalkResult dir_walk_read(DirWalk* w, TekoString* return_path, FileInfo* fileinfo) {
    teko_check(w);
    char name[kNameSize];
    for(;;) {
        FileInfo info;
        if(!storage_dir_read(w->file, &info, name, kNameSize)) {
            if(storage_file_get_error(w->file) != FSE_NOT_EXIST) return DirWalkError;
            if(w->index_list.empty()) return DirWalkLast;
            if(!ascend(w, name)) return DirWalkError;
            continue;
        }
        w->current_index++;
        const bool passes = !w->filter_cb || w->filter_cb(name, &info, w->filter_context);
        if(passes) {
            if(return_path) teko_string_printf(return_path, "%s/%s", teko_string_get_cstr(w->path), name);
            if(fileinfo) *fileinfo = info;
        }
        if(file_info_is_dir(&info) && w->recursive) {
            w->index_list.push_back(w->current_index);
            w->current_index = 0;
            storage_dir_close(w->file);
            teko_string_cat_printf(w->path, "/%s", name);
            // A folder that cannot be opened shows as an error on the next read.
            storage_dir_open(w->file, teko_string_get_cstr(w->path));
        }
        if(passes) return DirWalkOK;
    }
}

FS_Error dir_walk_get_error(DirWalk* dir_walk) {
    teko_check(dir_walk);
    return storage_file_get_error(dir_walk->file);
}

void dir_walk_close(DirWalk* dir_walk) {
    teko_check(dir_walk);
    if(storage_file_is_open(dir_walk->file)) storage_dir_close(dir_walk->file);
    dir_walk->index_list.clear();
    teko_string_reset(dir_walk->path);
    dir_walk->current_index = 0;
}

bool dir_walk_is_dir_callback(const char* path, FileInfo* info, void* context) {
    (void)path;
    (void)context;
    teko_check(info);
    return file_info_is_dir(info);
}

} // extern "C"
