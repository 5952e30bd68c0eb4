#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Streaming LZSS decoder. The stream is MSB-first bits; each item starts with a tag bit:
 *   1: a literal, 8 bits follow;
 *   0: a back-reference, window_sz2 bits of (distance - 1), then lookahead_sz2 bits of (length - 1).
 * The last byte is padded with zero bits. The window starts out zero-filled.
 *
 * Feed compressed bytes with sink, drain output with poll, and call finish once the source is exhausted.
 */

#define HEATSHRINK_WINDOW_SZ2_MIN 4
#define HEATSHRINK_WINDOW_SZ2_MAX 15
#define HEATSHRINK_LOOKAHEAD_SZ2_MIN 3

typedef struct HeatshrinkDecoder HeatshrinkDecoder;

typedef enum {
    HeatshrinkSinkResultOk = 0, /* some or all bytes were taken */
    HeatshrinkSinkResultFull = 1, /* the input buffer is full: poll first; nothing was taken */
    HeatshrinkSinkResultErrorNull = -1, /* a null argument */
} HeatshrinkSinkResult;

typedef enum {
    HeatshrinkPollResultEmpty = 0, /* all buffered input is decoded: sink more */
    HeatshrinkPollResultMore = 1, /* the output buffer is full: poll again */
    HeatshrinkPollResultErrorNull = -1, /* a null argument */
} HeatshrinkPollResult;

typedef enum {
    HeatshrinkFinishResultDone = 0, /* nothing more to produce; leftover bits were padding */
    HeatshrinkFinishResultMore = 1, /* output is still pending: poll again */
    HeatshrinkFinishResultErrorNull = -1, /* a null argument */
} HeatshrinkFinishResult;

/** True when the sizes are ones the decoder accepts: window 4..15 bits, lookahead 3..window-1 bits. */
bool heatshrink_decoder_params_valid(uint8_t window_sz2, uint8_t lookahead_sz2);

/** Allocates a decoder with an input buffer of input_buffer_size bytes (> 0) and a 2^window_sz2 window.
 * Returns null for unacceptable sizes or when memory is short. */
HeatshrinkDecoder* heatshrink_decoder_alloc(size_t input_buffer_size, uint8_t window_sz2, uint8_t lookahead_sz2);

/** Frees the decoder; null is ignored. */
void heatshrink_decoder_free(HeatshrinkDecoder* decoder);

/** Back to the start of a stream: empty input, zeroed window, output count 0. */
void heatshrink_decoder_reset(HeatshrinkDecoder* decoder);

/** Copies up to size bytes into the input buffer; *consumed says how many were taken. */
HeatshrinkSinkResult heatshrink_decoder_sink(HeatshrinkDecoder* decoder, const uint8_t* in, size_t size,
                                             size_t* consumed);

/** Decodes buffered input into out (up to size bytes); *produced says how many were written.
 * Only whole fields are taken from the input, so a poll that stops for lack of input resumes exactly. */
HeatshrinkPollResult heatshrink_decoder_poll(HeatshrinkDecoder* decoder, uint8_t* out, size_t size, size_t* produced);

/** Tells whether the stream is fully drained once the source has no more bytes. */
HeatshrinkFinishResult heatshrink_decoder_finish(HeatshrinkDecoder* decoder);

/** Bytes produced by poll since the last reset: the decoded stream position, whatever the caller did with them. */
uint64_t heatshrink_decoder_output_count(const HeatshrinkDecoder* decoder);

/** Compressed bytes sunk but not yet decoded. */
size_t heatshrink_decoder_input_pending(const HeatshrinkDecoder* decoder);

#ifdef __cplusplus
}
#endif
