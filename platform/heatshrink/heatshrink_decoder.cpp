/*
 * Turns a bit stream of literals and back-references into bytes, resumable at any point where
 * input or output runs out. Sunk bytes wait in the input buffer, move into a 32-bit accumulator
 * during a poll, and leave it as whole fields that drive a small state machine. Each decoded byte
 * goes both to the caller and into a circular window, from which later back-references copy. Sink
 * and poll alternate until the source is exhausted; finish then tells whether another poll could
 * still advance.
 */
#include "heatshrink_decoder.h"

#include <cstdlib>
#include <cstring>

namespace {

// Names the field to be read next. Yield reads no bits: it copies a back-reference whose distance
// and length are already known.
enum class State : uint8_t { Tag, Literal, Index, Count, Yield };

} // namespace

struct HeatshrinkDecoder {
    uint8_t window_sz2;
    uint8_t lookahead_sz2;
    State state;
    uint8_t bit_count; // unread bits in the low end of `bits`, taken from the top
    uint32_t bits;
    uint16_t distance; // of the back-reference being read or copied
    uint32_t remaining; // bytes of the back-reference still to copy
    // Runs freely and may wrap at 2^32; the window size is a power of two, so the masked index
    // stays continuous.
    uint32_t head; // window write index (masked on use)
    uint64_t output_count;
    size_t input_capacity;
    size_t input_size;
    size_t input_index;
    uint8_t* input; // input_capacity bytes
    uint8_t* window; // 2^window_sz2 bytes
};

namespace {

// Counts accumulator bits as well as buffered bytes, since a refill may have emptied the buffer
// with fields still undecoded.
size_t available_bits(const HeatshrinkDecoder* d) {
    return d->bit_count + (d->input_size - d->input_index) * 8;
}

// Moving bytes into the accumulator frees the input buffer, so a field wider than the buffer still completes.
void refill(HeatshrinkDecoder* d) {
    // At most 24 unread bits leave room for another byte. The shift pushes only consumed bits off
    // the top.
    while(d->bit_count <= 24 && d->input_index < d->input_size) {
        d->bits = (d->bits << 8) | d->input[d->input_index++];
        d->bit_count += 8;
    }
    if(d->input_index == d->input_size) {
        // Rewinding here gives the next sink the full capacity without moving bytes.
        d->input_index = 0;
        d->input_size = 0;
    }
}

// Callers check bit_count first, so a field is never taken in part.
uint32_t take_bits(HeatshrinkDecoder* d, uint8_t count) {
    d->bit_count -= count;
    return (d->bits >> d->bit_count) & ((1u << count) - 1);
}

uint8_t field_bits(const HeatshrinkDecoder* d) {
    switch(d->state) {
    case State::Tag:
        return 1;
    case State::Literal:
        return 8;
    case State::Index:
        return d->window_sz2;
    case State::Count:
        return d->lookahead_sz2;
    case State::Yield:
        break;
    }
    return 0;
}

void emit(HeatshrinkDecoder* d, uint8_t* out, size_t* produced, uint8_t byte) {
    // The window must receive every output byte, literal or copied, because distances count back
    // over the whole output.
    d->window[d->head & ((1u << d->window_sz2) - 1)] = byte;
    d->head++;
    out[(*produced)++] = byte;
    d->output_count++;
}

} // namespace

extern "C" {

bool heatshrink_decoder_params_valid(uint8_t window_sz2, uint8_t lookahead_sz2) {
    return window_sz2 >= HEATSHRINK_WINDOW_SZ2_MIN && window_sz2 <= HEATSHRINK_WINDOW_SZ2_MAX &&
           lookahead_sz2 >= HEATSHRINK_LOOKAHEAD_SZ2_MIN && lookahead_sz2 < window_sz2;
}

HeatshrinkDecoder* heatshrink_decoder_alloc(size_t input_buffer_size, uint8_t window_sz2, uint8_t lookahead_sz2) {
    if(input_buffer_size == 0 || !heatshrink_decoder_params_valid(window_sz2, lookahead_sz2)) return nullptr;
    // Zeroed memory leaves both buffer pointers null, so the failure path below can free a
    // half-built decoder.
    auto* d = static_cast<HeatshrinkDecoder*>(std::calloc(1, sizeof(HeatshrinkDecoder)));
    if(d == nullptr) return nullptr;
    d->input = static_cast<uint8_t*>(std::malloc(input_buffer_size));
    d->window = static_cast<uint8_t*>(std::malloc(size_t{1} << window_sz2));
    if(d->input == nullptr || d->window == nullptr) {
        heatshrink_decoder_free(d);
        return nullptr;
    }
    d->window_sz2 = window_sz2;
    d->lookahead_sz2 = lookahead_sz2;
    d->input_capacity = input_buffer_size;
    // Must follow the size assignments: reset uses window_sz2 to clear the window, which malloc
    // left uninitialised.
    heatshrink_decoder_reset(d);
    return d;
}

void heatshrink_decoder_free(HeatshrinkDecoder* decoder) {
    if(decoder == nullptr) return;
    std::free(decoder->input);
    std::free(decoder->window);
    std::free(decoder);
}

void heatshrink_decoder_reset(HeatshrinkDecoder* decoder) {
    if(decoder == nullptr) return;
    decoder->state = State::Tag;
    decoder->bit_count = 0;
    decoder->bits = 0;
    decoder->distance = 0;
    decoder->remaining = 0;
    decoder->head = 0;
    decoder->output_count = 0;
    decoder->input_size = 0;
    decoder->input_index = 0;
    std::memset(decoder->window, 0, size_t{1} << decoder->window_sz2);
}

HeatshrinkSinkResult heatshrink_decoder_sink(HeatshrinkDecoder* decoder, const uint8_t* in, size_t size,
                                             size_t* consumed) {
    if(decoder == nullptr || consumed == nullptr || (in == nullptr && size > 0)) {
        return HeatshrinkSinkResultErrorNull;
    }
    *consumed = 0;
    // A poll can stop with unread bytes in the middle of the buffer; sliding them to the front
    // joins the free space at the end.
    if(decoder->input_index > 0) {
        std::memmove(decoder->input, decoder->input + decoder->input_index, decoder->input_size - decoder->input_index);
        decoder->input_size -= decoder->input_index;
        decoder->input_index = 0;
    }
    const size_t room = decoder->input_capacity - decoder->input_size;
    if(room == 0) return HeatshrinkSinkResultFull;
    const size_t take = size < room ? size : room;
    if(take > 0) std::memcpy(decoder->input + decoder->input_size, in, take);
    decoder->input_size += take;
    *consumed = take;
    return HeatshrinkSinkResultOk;
}

// State survives every return, so the next call goes on in mid-item. With an 8-bit window and
// 4-bit lookahead, the bits 1 01000001 0 00000000 0011 give the literal 0x41, then distance 1 and
// length 4: five bytes of 0x41. Of the two padding bits, one is taken as a tag and the other is
// too short for an index, so the result is Empty.
HeatshrinkPollResult heatshrink_decoder_poll(HeatshrinkDecoder* decoder, uint8_t* out, size_t size, size_t* produced) {
    if(decoder == nullptr || produced == nullptr || (out == nullptr && size > 0)) {
        return HeatshrinkPollResultErrorNull;
    }
    HeatshrinkDecoder* d = decoder;
    *produced = 0;
    for(;;) {
        if(d->state == State::Yield) {
            const uint32_t mask = (1u << d->window_sz2) - 1;
            while(d->remaining > 0 && *produced < size) {
                // Copying byte by byte lets a reference overlap its own output, as when distance
                // is 1 and length is 4. A distance equal to the window size reads the very slot
                // that emit then overwrites; the read comes first.
                emit(d, out, produced, d->window[(d->head - d->distance) & mask]);
                d->remaining--;
            }
            if(d->remaining > 0) return HeatshrinkPollResultMore;
            d->state = State::Tag;
            continue;
        }
        // A literal needs room for its byte before its bits are taken, so none is ever dropped.
        if(d->state == State::Literal && *produced == size) return HeatshrinkPollResultMore;
        const uint8_t bits = field_bits(d);
        refill(d);
        // Nothing has been taken yet, so the same field is tried again after more input arrives.
        if(d->bit_count < bits) return HeatshrinkPollResultEmpty;
        const uint32_t value = take_bits(d, bits);
        switch(d->state) {
        case State::Tag:
            d->state = value ? State::Literal : State::Index;
            break;
        case State::Literal:
            emit(d, out, produced, static_cast<uint8_t>(value));
            d->state = State::Tag;
            break;
        case State::Index:
            // The stored value is one less than the distance; a 15-bit maximum of 32767 becomes
            // 32768, which still fits 16 bits.
            d->distance = static_cast<uint16_t>(value + 1);
            d->state = State::Count;
            break;
        case State::Count:
            d->remaining = value + 1;
            d->state = State::Yield;
            break;
        case State::Yield:
            break;
        }
    }
}

// Padding of up to 7 zero bits cannot pass for a back-reference, as the smallest takes 1 + 4 + 3 =
// 8 bits.
HeatshrinkFinishResult heatshrink_decoder_finish(HeatshrinkDecoder* decoder) {
    if(decoder == nullptr) return HeatshrinkFinishResultErrorNull;
    if(decoder->state == State::Yield) return HeatshrinkFinishResultMore;
    // Enough bits for the next field means a poll can still make progress; fewer are the final padding.
    return available_bits(decoder) >= field_bits(decoder) ? HeatshrinkFinishResultMore : HeatshrinkFinishResultDone;
}

uint64_t heatshrink_decoder_output_count(const HeatshrinkDecoder* decoder) {
    return decoder == nullptr ? 0 : decoder->output_count;
}

size_t heatshrink_decoder_input_pending(const HeatshrinkDecoder* decoder) {
    return decoder == nullptr ? 0 : decoder->input_size - decoder->input_index;
}

} // extern "C"
