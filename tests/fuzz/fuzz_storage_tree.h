#pragma once

// What a folder holds on the card, for checking that a parser wrote nowhere else.

#include <storage.h>

#include <set>
#include <string>

namespace fuzz {

/** Every path under `root` (folders end with '/'), listed through the storage service. */
inline void storage_tree(Storage* storage, const std::string& root, std::set<std::string>& out, int depth = 0) {
    if(depth > 16) return;
    File* dir = storage_file_alloc(storage);
    if(storage_dir_open(dir, root.c_str())) {
        FileInfo info;
        char name[256];
        while(storage_dir_read(dir, &info, name, sizeof(name))) {
            std::string path = root + "/" + name;
            if(file_info_is_dir(&info)) {
                out.insert(path + "/");
                storage_tree(storage, path, out, depth + 1);
            } else {
                out.insert(path);
            }
        }
    }
    storage_dir_close(dir);
    storage_file_free(dir);
}

} // namespace fuzz
