#pragma once

// The storage service as the app library's file-reading parts use it.

#include "js_app_i.h"

#include <storage.h>

#include <vector>

namespace js_app_internal {

/** The "storage" record for the lifetime of the object. */
class StorageRecord {
  public:
    StorageRecord();
    ~StorageRecord();
    StorageRecord(const StorageRecord&) = delete;
    StorageRecord& operator=(const StorageRecord&) = delete;
    Storage* get() const { return storage_; }

  private:
    Storage* storage_;
};

enum class ReadResult { Ok, Missing, Directory, Empty, TooBig, OpenFailed, ReadFailed };
/** A whole file of 1 to `limit` bytes; the caller logs the reason of a failure. */
ReadResult read_small_file(Storage* storage, const char* path, size_t limit, std::vector<char>* bytes);

} // namespace js_app_internal
