#pragma once

// One ring buffer of log bytes and its snapshot of whole lines (internal to the log storage; its tests use
// it).

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t* buffer;
    size_t buffer_size;
    size_t head_idx; /**< where the next byte goes; may equal buffer_size, read as 0 */
    bool did_wrap; /**< the buffer has been filled at least once */
} LogStorageBase;

typedef struct {
    const uint8_t* data;
    size_t length;
} LogStorageBaseSnapshotChunk;

/** The whole lines, oldest first, in up to two pieces. */
typedef struct {
    LogStorageBaseSnapshotChunk chunks[2];
} LogStorageBaseSnapshot;

void log_storage_base_init(LogStorageBase* base, size_t buffer_size);
void log_storage_base_deinit(LogStorageBase* base);
/** A piece longer than the whole buffer is dropped. */
void log_storage_base_internal_capture(LogStorageBase* base, const uint8_t* data, size_t length);
void log_storage_base_internal_snapshot(const LogStorageBase* base, LogStorageBaseSnapshot* snapshot);

#ifdef __cplusplus
}
#endif
