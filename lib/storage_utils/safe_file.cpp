#include "storage_utils/safe_file.h"

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kTag = "SafeFile";

bool write_whole(Storage* storage, const char* path, const void* data, size_t size) {
    File* file = storage_file_alloc(storage);
    bool ok =
        storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS) && storage_file_write(file, data, size) == size;
    // A close that fails may have lost the data still buffered.
    if(!storage_file_close(file)) ok = false;
    storage_file_free(file);
    return ok;
}

char* read_whole(Storage* storage, const char* path, size_t limit, size_t* size) {
    File* file = storage_file_alloc(storage);
    char* text = nullptr;
    if(storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        const uint64_t length = storage_file_size(file);
        if(length > limit) {
            TEKO_LOG_W(kTag, "\"%s\" is over %u bytes", path, unsigned(limit));
        } else {
            text = static_cast<char*>(malloc(size_t(length) + 1));
            if(storage_file_read(file, text, size_t(length)) == length) {
                text[length] = '\0';
                *size = size_t(length);
            } else {
                free(text);
                text = nullptr;
            }
        }
    }
    storage_file_close(file);
    storage_file_free(file);
    return text;
}

} // namespace

extern "C" {

bool safe_file_write(Storage* storage, const char* path, const void* data, size_t size) {
    teko_check(storage && path && (data || size == 0));
    const std::string sibling = std::string(path) + SAFE_FILE_SIBLING_SUFFIX;
    if(!write_whole(storage, sibling.c_str(), data, size) || !write_whole(storage, path, data, size)) return false;
    storage_common_remove(storage, sibling.c_str());
    return true;
}

char* safe_file_read(Storage* storage, const char* path, size_t limit, SafeFileCheck check, void* context,
                     size_t* size) {
    teko_check(storage && path && check && size);
    const std::string sibling = std::string(path) + SAFE_FILE_SIBLING_SUFFIX;
    const bool has_sibling = storage_file_exists(storage, sibling.c_str());
    char* text = read_whole(storage, path, limit, size);
    if(text && check(text, *size, context)) {
        // Left by a cut before the file itself was written: the file is the older, whole document.
        if(has_sibling) storage_common_remove(storage, sibling.c_str());
        return text;
    }
    free(text);
    text = nullptr;
    if(!has_sibling) return nullptr;
    text = read_whole(storage, sibling.c_str(), limit, size);
    if(text && check(text, *size, context)) {
        TEKO_LOG_W(kTag, "Recovered interrupted save: \"%s\"", sibling.c_str());
        // Finished here: the sibling goes once the file holds the document.
        if(write_whole(storage, path, text, *size)) storage_common_remove(storage, sibling.c_str());
        return text;
    }
    free(text);
    // Cut while the sibling itself was written; the file (if any) is the whole older one.
    storage_common_remove(storage, sibling.c_str());
    return nullptr;
}

} // extern "C"
