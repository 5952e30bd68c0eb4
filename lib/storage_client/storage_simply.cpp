#include "storage.h"

#include <core/check.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kCopyChunk = 0xFFFF;
constexpr size_t kNameSize = 257;

FS_Error copy_file(Storage* storage, const char* old_path, const char* new_path) {
    File* source = storage_file_alloc(storage);
    File* target = storage_file_alloc(storage);
    FS_Error error = FSE_OK;
    if(!storage_file_open(source, old_path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        error = storage_file_get_error(source);
    } else if(!storage_file_open(target, new_path, FSAM_WRITE, FSOM_CREATE_NEW)) {
        error = storage_file_get_error(target);
    } else {
        std::vector<uint8_t> buffer(kCopyChunk);
        for(;;) {
            const size_t got = storage_file_read(source, buffer.data(), buffer.size());
            if(storage_file_get_error(source) != FSE_OK) {
                error = storage_file_get_error(source);
                break;
            }
            if(got == 0) break;
            const size_t put = storage_file_write(target, buffer.data(), got);
            if(put != got) {
                // A full volume writes short without an error.
                error = storage_file_get_error(target) != FSE_OK ? storage_file_get_error(target) : FSE_DENIED;
                break;
            }
        }
    }
    storage_file_free(source);
    storage_file_free(target);
    return error;
}

// Entries of one folder, so no listing stays open while its entries are copied.
bool list_dir(Storage* storage, const std::string& path, std::vector<std::pair<std::string, bool>>* entries,
              FS_Error* error) {
    File* dir = storage_file_alloc(storage);
    bool ok = storage_dir_open(dir, path.c_str());
    if(ok) {
        FileInfo info;
        char name[kNameSize];
        while(storage_dir_read(dir, &info, name, sizeof(name))) entries->push_back({name, file_info_is_dir(&info)});
        if(storage_file_get_error(dir) != FSE_NOT_EXIST) ok = false;
    }
    *error = storage_file_get_error(dir);
    storage_file_free(dir);
    return ok;
}

FS_Error copy_tree(Storage* storage, const std::string& from, const std::string& to) {
    FS_Error error = storage_common_mkdir(storage, to.c_str());
    if(error != FSE_OK) return error;
    std::vector<std::pair<std::string, bool>> entries;
    if(!list_dir(storage, from, &entries, &error)) return error;
    for(const auto& [name, is_dir] : entries) {
        const std::string source = from + "/" + name;
        const std::string target = to + "/" + name;
        error = is_dir ? copy_tree(storage, source, target) : copy_file(storage, source.c_str(), target.c_str());
        if(error != FSE_OK) return error;
    }
    return FSE_OK;
}

} // namespace

extern "C" {

FS_Error storage_common_copy(Storage* storage, const char* old_path, const char* new_path) {
    teko_check(old_path);
    teko_check(new_path);
    FileInfo info;
    const FS_Error error = storage_common_stat(storage, old_path, &info);
    if(error != FSE_OK) return error;
    if(!file_info_is_dir(&info)) return copy_file(storage, old_path, new_path);
    // A copy into its own tree would never end.
    if(storage_common_is_subdir(storage, old_path, new_path)) return FSE_INVALID_NAME;
    return copy_tree(storage, old_path, new_path);
}

FS_Error storage_common_rename(Storage* storage, const char* old_path, const char* new_path) {
    teko_check(old_path);
    teko_check(new_path);
    FileInfo info;
    if(storage_common_stat(storage, old_path, &info) != FSE_OK) return FSE_INVALID_NAME;
    if(file_info_is_dir(&info)) {
        if(storage_file_exists(storage, new_path)) return FSE_INVALID_NAME;
        // Into itself or below itself: the copy could not end and the removal would take the copy with it.
        if(storage_common_is_subdir(storage, old_path, new_path)) return FSE_INVALID_NAME;
    } else if(storage_common_equivalent_path(storage, old_path, new_path)) {
        return FSE_OK;
    }
    if(storage_file_exists(storage, new_path)) storage_common_remove(storage, new_path);
    const FS_Error error = storage_common_copy(storage, old_path, new_path);
    if(error != FSE_OK) return error;
    return storage_simply_remove_recursive(storage, old_path) ? FSE_OK : FSE_INTERNAL;
}

bool storage_simply_remove(Storage* storage, const char* path) {
    const FS_Error error = storage_common_remove(storage, path);
    return error == FSE_OK || error == FSE_NOT_EXIST;
}

bool storage_simply_remove_recursive(Storage* storage, const char* path) {
    teko_check(path);
    if(storage_simply_remove(storage, path)) return true;
    char* name = static_cast<char*>(malloc(kNameSize));
    File* dir = storage_file_alloc(storage);
    std::string current = path;
    bool result = false;
    for(;;) {
        if(!storage_dir_open(dir, current.c_str())) {
            storage_dir_close(dir);
            break;
        }
        FileInfo info;
        bool descended = false;
        bool failed = false;
        while(storage_dir_read(dir, &info, name, kNameSize)) {
            if(file_info_is_dir(&info)) {
                current += "/";
                current += name;
                descended = true;
                break;
            }
            const std::string file = current + "/" + name;
            if(!storage_simply_remove(storage, file.c_str())) {
                failed = true;
                break;
            }
        }
        storage_dir_close(dir);
        if(failed) break;
        if(descended) continue;
        if(!storage_simply_remove(storage, current.c_str())) break;
        if(current == path) {
            result = true;
            break;
        }
        current.erase(current.rfind('/'));
    }
    storage_file_free(dir);
    free(name);
    return result;
}

bool storage_simply_mkdir(Storage* storage, const char* path) {
    const FS_Error error = storage_common_mkdir(storage, path);
    return error == FSE_OK || error == FSE_EXIST;
}

bool storage_simply_mkpath(Storage* storage, const char* path) {
    teko_check(path);
    if(storage_simply_mkdir(storage, path)) return true;
    const std::string full = path;
    for(size_t at = full.find('/', 1);; at = full.find('/', at + 1)) {
        const std::string prefix = full.substr(0, at);
        if(!prefix.empty() && !storage_simply_mkdir(storage, prefix.c_str())) return false;
        if(at == std::string::npos) return true;
    }
}

size_t storage_simply_read_entire_file(Storage* storage, const char* path, void* buffer, size_t buf_sz) {
    teko_check(buffer);
    teko_check(buf_sz >= 1);
    memset(buffer, 0, buf_sz);
    File* file = storage_file_alloc(storage);
    size_t read = 0;
    if(storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) read = storage_file_read(file, buffer, buf_sz - 1);
    storage_file_free(file);
    return read;
}

TekoString* storage_simply_read_entire_file_to_string(Storage* storage, const char* path, size_t size_limit) {
    File* file = storage_file_alloc(storage);
    TekoString* text = nullptr;
    if(storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        text = teko_string_alloc();
        const uint64_t size = storage_file_size(file);
        const size_t limit = size < size_limit ? static_cast<size_t>(size) : size_limit;
        char chunk[129];
        size_t total = 0;
        while(total < limit) {
            const size_t want = limit - total > 128 ? 128 : limit - total;
            const size_t got = storage_file_read(file, chunk, want);
            chunk[got] = '\0';
            teko_string_cat_str(text, chunk);
            total += got;
            if(got < want) break;
        }
    }
    storage_file_free(file);
    return text;
}

bool storage_simply_write_entire_file(Storage* storage, const char* path, const void* buffer, size_t length) {
    File* file = storage_file_alloc(storage);
    bool result = false;
    if(storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS)) {
        result = length > 0 && storage_file_write(file, buffer, length) == length;
    }
    storage_file_free(file);
    return result;
}

void storage_get_next_filename(Storage* storage, const char* dirname, const char* filename, const char* fileextension,
                               TekoString* nextfilename, uint8_t max_len) {
    teko_check(dirname && filename && fileextension && nextfilename);
    TekoString* candidate = teko_string_alloc_printf("%s/%s%s", dirname, filename, fileextension);
    uint32_t n = 0;
    while(storage_common_stat(storage, teko_string_get_cstr(candidate), nullptr) == FSE_OK) {
        n++;
        teko_string_printf(candidate, "%s/%s%lu%s", dirname, filename, static_cast<unsigned long>(n), fileextension);
    }
    if(n == 0) {
        teko_string_set_str(nextfilename, filename);
    } else {
        teko_string_printf(nextfilename, "%s%lu", filename, static_cast<unsigned long>(n));
        // The bare name exists, so a numbered one that does not fit leaves no usable name.
        if(teko_string_size(nextfilename) > max_len) teko_string_reset(nextfilename);
    }
    teko_string_free(candidate);
}

} // extern "C"
