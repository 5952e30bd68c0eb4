#include "js_app_storage_i.h"

#include <core/record.h>

namespace js_app_internal {

StorageRecord::StorageRecord() : storage_(static_cast<Storage*>(teko_record_open(RECORD_STORAGE))) {}

StorageRecord::~StorageRecord() {
    teko_record_close(RECORD_STORAGE);
}

ReadResult read_small_file(Storage* storage, const char* path, size_t limit, std::vector<char>* bytes) {
    FileInfo info{};
    if(storage_common_stat(storage, path, &info) != FSE_OK) return ReadResult::Missing;
    if(file_info_is_dir(&info)) return ReadResult::Directory;
    if(info.size == 0) return ReadResult::Empty;
    if(info.size > limit) return ReadResult::TooBig;
    File* file = storage_file_alloc(storage);
    ReadResult result = ReadResult::Ok;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        result = ReadResult::OpenFailed;
    } else {
        bytes->resize(size_t(info.size));
        if(storage_file_read(file, bytes->data(), bytes->size()) != bytes->size()) result = ReadResult::ReadFailed;
    }
    storage_file_free(file);
    return result;
}

} // namespace js_app_internal
