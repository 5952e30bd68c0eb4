#pragma once

// A byte stream behind a table of operations: copy, seek and edit data without knowing where it lives.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Stream Stream;

typedef enum {
    StreamOffsetFromCurrent = 0,
    StreamOffsetFromStart = 1,
    StreamOffsetFromEnd = 2,
} StreamOffset;

/** Writes the bytes to insert into scratch; false aborts the edit. */
typedef bool (*StreamWriteCB)(Stream* scratch, const void* context);

typedef struct {
    void (*free)(Stream* stream);
    bool (*eof)(Stream* stream);
    void (*clean)(Stream* stream);
    bool (*seek)(Stream* stream, int32_t offset, StreamOffset offset_type);
    size_t (*tell)(Stream* stream);
    size_t (*size)(Stream* stream);
    size_t (*write)(Stream* stream, const uint8_t* data, size_t size);
    size_t (*read)(Stream* stream, uint8_t* data, size_t size);
    bool (*delete_and_insert)(Stream* stream, size_t delete_size, StreamWriteCB write_callback, const void* ctx);
} StreamVTable;

struct Stream {
    const StreamVTable* vtable;
};

void stream_free(Stream* stream);
bool stream_eof(Stream* stream);
void stream_clean(Stream* stream);
bool stream_seek(Stream* stream, int32_t offset, StreamOffset offset_type);
size_t stream_tell(Stream* stream);
size_t stream_size(Stream* stream);
size_t stream_write(Stream* stream, const uint8_t* data, size_t size);
size_t stream_read(Stream* stream, uint8_t* data, size_t size);
/** Replaces delete_size bytes at the position by what write_callback writes (null: deletes only). */
bool stream_delete_and_insert(Stream* stream, size_t delete_size, StreamWriteCB write_callback, const void* ctx);
bool stream_rewind(Stream* stream);
/** Up to size bytes from the position of from to the position of to; the bytes of the complete chunks. */
size_t stream_copy(Stream* from, Stream* to, size_t size);
/** Rewinds both and copies all of from. */
size_t stream_copy_full(Stream* from, Stream* to);

#ifdef __cplusplus
}
#endif
