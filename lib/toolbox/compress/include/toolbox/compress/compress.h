#pragma once

// Forward-only streams of decompressed bytes over a caller's source of compressed bytes: heatshrink (LZSS) or
// gzip. Positions count decompressed bytes from the start of the stream.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    CompressTypeHeatshrink = 0,
    CompressTypeGzip = 1,
    CompressTypeMax = 2,
} CompressType;

typedef struct {
    uint16_t window_sz2;
    uint16_t lookahead_sz2;
    uint16_t input_buffer_sz; /**< bytes of compressed input held at once */
} CompressConfigHeatshrink;

/** Fills up to `size` compressed bytes; 0 when the source is exhausted, negative on error. */
typedef ssize_t (*CompressIoCallback)(void* context, uint8_t* buffer, size_t size);

typedef struct CompressStreamDecoder CompressStreamDecoder;

/** `config` is a CompressConfigHeatshrink for heatshrink and ignored for gzip. Null when the decoder cannot be
 * set up (sizes the heatshrink decoder refuses, inflate failing to start). */
CompressStreamDecoder* compress_stream_decoder_alloc(CompressType type, const void* config, CompressIoCallback read_cb,
                                                     void* read_context);
void compress_stream_decoder_free(CompressStreamDecoder* decoder);

/** Heatshrink: exactly `size` bytes or -1. Gzip: fewer at the end of the stream, 0 after it, -1 on error. */
ssize_t compress_stream_decoder_read(CompressStreamDecoder* decoder, uint8_t* out, size_t size);
/** Forward only: a position before the current one is a fatal check. */
bool compress_stream_decoder_seek(CompressStreamDecoder* decoder, size_t position);
/** Decompressed bytes produced so far, also after a failed read. */
size_t compress_stream_decoder_tell(CompressStreamDecoder* decoder);
/** Back to the start; the caller rewinds its source to the start of the compressed data. */
bool compress_stream_decoder_reset(CompressStreamDecoder* decoder);

#ifdef __cplusplus
}
#endif
