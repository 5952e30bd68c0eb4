#pragma once

// Byte stream between one writer and one reader; a blocked reader wakes once the trigger level is available.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TekoStreamBuffer TekoStreamBuffer;

TekoStreamBuffer* teko_stream_buffer_alloc(size_t size, size_t trigger_level);
void teko_stream_buffer_free(TekoStreamBuffer* buffer);
/** Returns the bytes written; from an interrupt the timeout is ignored and what fits is written. */
size_t teko_stream_buffer_send(TekoStreamBuffer* buffer, const void* data, size_t length, uint32_t timeout);
/** Returns the bytes read, 0 on timeout. */
size_t teko_stream_buffer_receive(TekoStreamBuffer* buffer, void* data, size_t length, uint32_t timeout);
size_t teko_stream_buffer_bytes_available(TekoStreamBuffer* buffer);
size_t teko_stream_buffer_spaces_available(TekoStreamBuffer* buffer);
/** TekoStatusError while a thread is blocked on the buffer. */
TekoStatus teko_stream_buffer_reset(TekoStreamBuffer* buffer);

#ifdef __cplusplus
}
#endif
