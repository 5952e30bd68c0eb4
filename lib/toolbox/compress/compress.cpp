/*
 * Decompresses heatshrink or gzip data on demand, pulling compressed bytes through the caller's
 * read_cb into decode_buffer and from there into the codec. The public functions check their
 * arguments and dispatch through the ops table that alloc chose for the format. Neither codec can
 * jump, so seek decompresses and throws away the result until tell reaches the target. Reset
 * restarts only the decoder, so the caller must rewind its source before the next read.
 */
#include "toolbox/compress/compress.h"

#include <core/check.h>
#include <core/log.h>

#include <heatshrink_decoder.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#define TAG "Compress"

#define GZIP_INPUT_BUFFER_SIZE 8192
#define GZIP_SEEK_CHUNK 1024
#define GZIP_WINDOW_BITS 31 // gzip wrapper only, 32 KiB window

struct CompressStreamDecoderOps {
    void (*free)(CompressStreamDecoder* decoder);
    int32_t (*read)(CompressStreamDecoder* decoder, uint8_t* out, size_t size);
    bool (*seek)(CompressStreamDecoder* decoder, size_t position);
    size_t (*tell)(CompressStreamDecoder* decoder);
    bool (*reset)(CompressStreamDecoder* decoder);
};

struct CompressStreamDecoder {
    const CompressStreamDecoderOps* ops;
    // Only the member that matches ops is valid.
    union {
        struct {
            HeatshrinkDecoder* decoder;
            size_t position;
            bool source_exhausted;
        } heatshrink;
        struct {
            z_stream stream;
            bool is_eof;
        } gzip;
    };
    size_t decode_buffer_size;
    // Used by heatshrink only: the count of unread compressed bytes at the front of decode_buffer.
    // Gzip tracks its input in next_in and avail_in.
    size_t decode_buffer_position;
    uint8_t* decode_buffer;
    CompressIoCallback read_cb;
    void* read_context;
};

namespace {

// ---- heatshrink ----

void hs_free(CompressStreamDecoder* d) {
    heatshrink_decoder_free(d->heatshrink.decoder);
}

int32_t hs_read(CompressStreamDecoder* d, uint8_t* out, size_t size) {
    HeatshrinkDecoder* hs = d->heatshrink.decoder;
    size_t done = 0;
    bool ok = true;
    while(done < size) {
        size_t produced = 0;
        // Polled before feeding, so output the decoder still holds is handed out before more
        // source is read.
        if(heatshrink_decoder_poll(hs, out + done, size - done, &produced) < 0) {
            ok = false;
            break;
        }
        done += produced;
        if(done == size) break;
        if(!d->heatshrink.source_exhausted && d->decode_buffer_position < d->decode_buffer_size) {
            ssize_t got = d->read_cb(d->read_context, d->decode_buffer + d->decode_buffer_position,
                                     d->decode_buffer_size - d->decode_buffer_position);
            if(got < 0) {
                ok = false;
                break;
            }
            if(got == 0) d->heatshrink.source_exhausted = true;
            d->decode_buffer_position += size_t(got);
        }
        if(d->decode_buffer_position > 0) {
            size_t consumed = 0;
            // The decoder may take less than offered: with a 64-byte buffer that is full and 20
            // bytes taken, 44 move to the front and the next refill asks for up to 20.
            if(heatshrink_decoder_sink(hs, d->decode_buffer, d->decode_buffer_position, &consumed) < 0) {
                ok = false;
                break;
            }
            std::memmove(d->decode_buffer, d->decode_buffer + consumed, d->decode_buffer_position - consumed);
            d->decode_buffer_position -= consumed;
        } else if(d->heatshrink.source_exhausted && produced == 0) {
            // Nothing left to feed: only output still held by the decoder can complete the read.
            if(heatshrink_decoder_finish(hs) != HeatshrinkFinishResultMore) {
                // The stream ended before size bytes were produced. Part of out may be filled, yet
                // the call reports -1.
                ok = false;
                break;
            }
        }
    }
    // The position follows what the decoder produced, so a failed read cannot make later seeks misalign.
    d->heatshrink.position = size_t(heatshrink_decoder_output_count(hs));
    return ok ? int32_t(size) : -1;
}

size_t hs_tell(CompressStreamDecoder* d) {
    return d->heatshrink.position;
}

bool hs_seek(CompressStreamDecoder* d, size_t position) {
    teko_check(position >= d->heatshrink.position, "Backward seek");
    if(position == d->heatshrink.position) return true;
    // Skipped data is discarded in pieces of the input buffer's size. Alloc requires that size to
    // be above 0, as an empty scratch would never advance the position.
    std::vector<uint8_t> scratch(d->decode_buffer_size);
    while(d->heatshrink.position < position) {
        size_t chunk = std::min(scratch.size(), position - d->heatshrink.position);
        if(hs_read(d, scratch.data(), chunk) < 0) return false;
    }
    return true;
}

// Leftover compressed bytes are dropped and source_exhausted is cleared, so the next read asks
// read_cb for data again.
bool hs_reset(CompressStreamDecoder* d) {
    heatshrink_decoder_reset(d->heatshrink.decoder);
    d->decode_buffer_position = 0;
    d->heatshrink.position = 0;
    d->heatshrink.source_exhausted = false;
    return true;
}

const CompressStreamDecoderOps heatshrink_ops = {hs_free, hs_read, hs_seek, hs_tell, hs_reset};

// ---- gzip ----

bool gz_start(CompressStreamDecoder* d) {
    // Null allocator fields make zlib use its own allocator. Clearing also drops unread input and
    // sets total_out, and with it tell, back to 0.
    std::memset(&d->gzip.stream, 0, sizeof(d->gzip.stream));
    int result = inflateInit2(&d->gzip.stream, GZIP_WINDOW_BITS);
    if(result != Z_OK) {
        TEKO_LOG_E(TAG, "inflateInit2 returned %d", result);
        return false;
    }
    return true;
}

void gz_free(CompressStreamDecoder* d) {
    inflateEnd(&d->gzip.stream);
}

int32_t gz_read(CompressStreamDecoder* d, uint8_t* out, size_t size) {
    z_stream& s = d->gzip.stream;
    s.next_out = out;
    s.avail_out = uInt(size);
    while(s.avail_out > 0) {
        // Refilled only when empty, since each refill starts at the front of decode_buffer and
        // would overwrite unread input.
        if(s.avail_in == 0 && !d->gzip.is_eof) {
            ssize_t got = d->read_cb(d->read_context, d->decode_buffer, d->decode_buffer_size);
            if(got < 0) {
                TEKO_LOG_E(TAG, "gz_read: read_cb failed with %ld", long(got));
                return -1;
            }
            if(got == 0) d->gzip.is_eof = true;
            s.next_in = d->decode_buffer;
            s.avail_in = uInt(got);
        }
        int result = inflate(&s, Z_NO_FLUSH);
        // Z_BUF_ERROR means no progress was possible, here because the source ran dry. The call
        // then returns what it has, so a source that stops early gives a short read, not -1.
        if(result == Z_STREAM_END || result == Z_BUF_ERROR) break;
        if(result != Z_OK) {
            TEKO_LOG_E(TAG, "gz_read: inflate returned %d (%s)", result, s.msg ? s.msg : "no message");
            return -1;
        }
        // No more input will come; if out still has room, inflate has no further output to give.
        if(d->gzip.is_eof && s.avail_in == 0) break;
    }
    return int32_t(size - s.avail_out);
}

size_t gz_tell(CompressStreamDecoder* d) {
    return size_t(d->gzip.stream.total_out);
}

bool gz_seek(CompressStreamDecoder* d, size_t position) {
    teko_check(position >= gz_tell(d), "Backward seek");
    uint8_t scratch[GZIP_SEEK_CHUNK];
    while(gz_tell(d) < position) {
        // A read may return less than asked, so progress is taken from tell. From 100 to 2500 the
        // chunks are 1024, 1024 and 352 when each read is full; a read of 0 means the stream ended
        // before position.
        size_t chunk = std::min(sizeof(scratch), position - gz_tell(d));
        if(gz_read(d, scratch, chunk) <= 0) {
            TEKO_LOG_E(TAG, "gz_read error");
            return false;
        }
    }
    return true;
}

bool gz_reset(CompressStreamDecoder* d) {
    d->gzip.is_eof = false;
    // The inflate state must be released before gz_start clears the struct that points to it, or
    // its memory would leak.
    inflateEnd(&d->gzip.stream);
    return gz_start(d);
}

const CompressStreamDecoderOps gzip_ops = {gz_free, gz_read, gz_seek, gz_tell, gz_reset};

// Frees the common parts only. A decoder that was fully set up must go through ops->free first,
// because that call still needs d.
void release(CompressStreamDecoder* d) {
    free(d->decode_buffer);
    free(d);
}

} // namespace

CompressStreamDecoder* compress_stream_decoder_alloc(CompressType type, const void* config, CompressIoCallback read_cb,
                                                     void* read_context) {
    teko_check(read_cb);
    // Zeroed memory is the start state for both formats: position 0, source not exhausted, no end
    // of file.
    auto* d = static_cast<CompressStreamDecoder*>(calloc(1, sizeof(CompressStreamDecoder)));
    d->read_cb = read_cb;
    d->read_context = read_context;
    if(type == CompressTypeHeatshrink) {
        teko_check(config);
        const auto* hs = static_cast<const CompressConfigHeatshrink*>(config);
        teko_check(hs->input_buffer_sz > 0);
        // Checked before narrowing: 266 would become 10 as a uint8_t and could pass as a valid
        // size.
        if(hs->window_sz2 > 0xFF || hs->lookahead_sz2 > 0xFF ||
           !heatshrink_decoder_params_valid(uint8_t(hs->window_sz2), uint8_t(hs->lookahead_sz2))) {
            free(d);
            return nullptr;
        }
        d->heatshrink.decoder =
            heatshrink_decoder_alloc(hs->input_buffer_sz, uint8_t(hs->window_sz2), uint8_t(hs->lookahead_sz2));
        if(!d->heatshrink.decoder) {
            free(d);
            return nullptr;
        }
        d->ops = &heatshrink_ops;
        d->decode_buffer_size = hs->input_buffer_sz;
        d->decode_buffer = static_cast<uint8_t*>(malloc(d->decode_buffer_size));
        return d;
    }
    if(type == CompressTypeGzip) {
        d->ops = &gzip_ops;
        d->decode_buffer_size = GZIP_INPUT_BUFFER_SIZE;
        d->decode_buffer = static_cast<uint8_t*>(malloc(d->decode_buffer_size));
        // A failed start leaves no inflate state to end, so only the common parts are released.
        if(!gz_start(d)) {
            release(d);
            return nullptr;
        }
        return d;
    }
    teko_crash("Unimplemented");
}

void compress_stream_decoder_free(CompressStreamDecoder* decoder) {
    teko_check(decoder);
    decoder->ops->free(decoder);
    release(decoder);
}

ssize_t compress_stream_decoder_read(CompressStreamDecoder* decoder, uint8_t* out, size_t size) {
    teko_check(decoder && out);
    return decoder->ops->read(decoder, out, size);
}

bool compress_stream_decoder_seek(CompressStreamDecoder* decoder, size_t position) {
    teko_check(decoder);
    return decoder->ops->seek(decoder, position);
}

size_t compress_stream_decoder_tell(CompressStreamDecoder* decoder) {
    teko_check(decoder);
    return decoder->ops->tell(decoder);
}

bool compress_stream_decoder_reset(CompressStreamDecoder* decoder) {
    teko_check(decoder);
    return decoder->ops->reset(decoder);
}
