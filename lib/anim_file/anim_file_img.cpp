// The pixel pipeline: decode (raw, run-length, QOI-style), unpack to 32-bit pixels, disperse the pixels over
// the mask's runs, cut (shift by the sub-pixel kernel into the caller's buffer). Two ping-pong buffers hold
// the steps; every write is bounded by the buffer it goes to.

#include "anim_file_i.h"

#include <core/check.h>
#include <core/memmgr.h>

#include <toolbox/dsp.h>
#include <toolbox/rle_encode.h>

#include <cstdlib>
#include <cstring>

namespace {

// Bytes the run-length decoder treats as one unit, indexed by colour format, so the entries must
// follow that enum's order. The 1 is a byte holding two gray pixels.
constexpr size_t kBlockSizes[AnimFileColorFormatMAX] = {3, 1, 4};

// Anything that is not buffer_a gives buffer_a, so pass only one of the ping-pong pair.
AnimFileBuffer* other_buffer(AnimFile* anim, const AnimFileBuffer* in) {
    return in == &anim->img.buffer_a ? &anim->img.buffer_b : &anim->img.buffer_a;
}

// The QOI chunk stream without file header and end marker; pixels past the buffer are counted and fail.
bool decode_qoi(const uint8_t* in, size_t size, AnimFileBuffer* out) {
    // The table of seen colours starts as zeros while the running pixel starts as opaque black, as
    // QOI defines it.
    uint8_t index[64][4] = {};
    uint8_t px[4] = {0, 0, 0, 255}; // r, g, b, a
    size_t count = 0, excess = 0;
    const size_t capacity = out->max_bytes / 4;
    auto emit = [&](size_t times) {
        for(size_t t = 0; t < times; t++, count++) {
            // Past the capacity nothing is written, but the stream is still walked to its end,
            // where the excess fails the whole frame.
            if(count >= capacity) {
                excess++;
                continue;
            }
            uint8_t* d = out->data + count * 4;
            // The stream's order is r, g, b, a; the pipeline's pixels are b, g, r, a.
            d[0] = px[2], d[1] = px[1], d[2] = px[0], d[3] = px[3];
        }
    };
    size_t at = 0;
    while(at < size) {
        const uint8_t op = in[at++];
        // The two full-byte codes must be tested before the two-bit tags, because they share the
        // top bits of a run. Runs therefore end at 0xFD, which is 62 pixels.
        if(op == 0xFE) {
            if(size - at < 3) return false;
            px[0] = in[at], px[1] = in[at + 1], px[2] = in[at + 2];
            at += 3;
        } else if(op == 0xFF) {
            if(size - at < 4) return false;
            std::memcpy(px, in + at, 4);
            at += 4;
        } else {
            switch(op >> 6) {
            case 0:
                std::memcpy(px, index[op & 0x3F], 4);
                break;
            case 1:
                // Each two-bit difference is stored with 2 added: 0x7B gives red +1, green 0, blue
                // +1. The casts wrap modulo 256, so 0 minus 1 is 255.
                px[0] = uint8_t(px[0] + ((op >> 4) & 3) - 2);
                px[1] = uint8_t(px[1] + ((op >> 2) & 3) - 2);
                px[2] = uint8_t(px[2] + (op & 3) - 2);
                break;
            case 2: {
                if(size - at < 1) return false;
                // Green's change is stored with 32 added; red and blue are relative to it, with 8
                // added. For 0xA5 0x97 green changes by 37 - 32 = +5, red by 5 - 8 + 9 = +6 and
                // blue by 5 - 8 + 7 = +4.
                const int dg = int(op & 0x3F) - 32;
                const uint8_t b2 = in[at++];
                px[0] = uint8_t(px[0] + dg - 8 + (b2 >> 4));
                px[1] = uint8_t(px[1] + dg);
                px[2] = uint8_t(px[2] + dg - 8 + (b2 & 0x0F));
                break;
            }
            default:
                // Repeats the current pixel, five times for 0xC4; `continue` skips the table
                // update and the single emit below.
                emit(size_t(op & 0x3F) + 1);
                continue;
            }
        }
        // The slot follows from the colour alone, so the encoder finds the same one: opaque black
        // goes to 255 * 11 % 64 = 53.
        std::memcpy(index[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64], px, 4);
        emit(1);
    }
    if(excess) return false;
    out->filled_bytes = count * 4;
    out->content = AnimFileBufferContentFullColor;
    return true;
}

// The result is either the input itself (raw data is only relabelled) or the other buffer. A wrong
// step order trips the check, while bad file data gives null.
AnimFileBuffer* anim_file_img_step_decode(AnimFile* anim, AnimFileBuffer* in) {
    teko_check(in->content == AnimFileBufferContentFromFile);
    const unsigned pixel_kind = anim->seq.frame_hdr[0] & 0x0F;
    switch(pixel_kind) {
    case AnimFilePixelEncodingRaw:
        in->content = AnimFileBufferContentDecoded;
        return in;
    case AnimFilePixelEncodingRle: {
        AnimFileBuffer* out = other_buffer(anim, in);
        size_t length = 0;
        if(!rle_decompress(in->data, in->filled_bytes, out->data, out->max_bytes, kBlockSizes[anim->meta.color_format],
                           &length))
            return nullptr;
        out->filled_bytes = length;
        out->content = AnimFileBufferContentDecoded;
        return out;
    }
    case AnimFilePixelEncodingQoiLike: {
        AnimFileBuffer* out = other_buffer(anim, in);
        return decode_qoi(in->data, in->filled_bytes, out) ? out : nullptr;
    }
    default:
        return nullptr;
    }
}

AnimFileBuffer* anim_file_img_step_unpack(AnimFile* anim, AnimFileBuffer* in) {
    // Cleared before the early return, so a QOI frame does not inherit the padding allowance of an
    // earlier gray frame.
    anim->img.gray4_padding = false;
    if(in->content == AnimFileBufferContentFullColor) return in;
    teko_check(in->content == AnimFileBufferContentDecoded);
    AnimFileBuffer* out = other_buffer(anim, in);
    switch(anim->meta.color_format) {
    case AnimFileColorFormatBgra8888:
        if(in->filled_bytes % 4) return nullptr;
        // The bytes already have the pipeline's layout, so a new label replaces a copy.
        in->content = AnimFileBufferContentFullColor;
        return in;
    case AnimFileColorFormatBgr888: {
        if(in->filled_bytes % 3) return nullptr;
        const size_t count = in->filled_bytes / 3;
        // A malformed file may decode to more pixels than the expansion has room for.
        if(count > out->max_bytes / 4) return nullptr;
        const uint8_t* s = in->data;
        uint8_t* d = out->data;
        for(size_t i = 0; i < count; i++, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        out->filled_bytes = count * 4;
        break;
    }
    case AnimFileColorFormatGray4: {
        const size_t count = in->filled_bytes * 2;
        if(count > out->max_bytes / 4) return nullptr;
        uint8_t* d = out->data;
        for(size_t i = 0; i < in->filled_bytes; i++) {
            // The high nibble is the left pixel: 0xA3 becomes grays 0xA0 and 0x30. The brightest
            // gray is thus 0xF0.
            const uint8_t hi = uint8_t(in->data[i] & 0xF0), lo = uint8_t(in->data[i] << 4);
            d[0] = d[1] = d[2] = hi, d[3] = 255;
            d[4] = d[5] = d[6] = lo, d[7] = 255;
            d += 8;
        }
        out->filled_bytes = count * 4;
        // Five marked pixels take three bytes and unpack to six, so the disperse step must
        // tolerate one left over.
        anim->img.gray4_padding = true;
        break;
    }
    default:
        return nullptr;
    }
    out->content = AnimFileBufferContentFullColor;
    return out;
}

// State carried from run to run: the pixels are packed without gaps, and `used` counts those
// already placed.
struct Disperse {
    uint8_t* target;
    size_t stride_px, shift;
    const uint8_t* pixels;
    size_t available, used;
};

bool disperse_run(void* context, size_t y, size_t x_from, size_t x_to) {
    auto* d = static_cast<Disperse*>(context);
    const size_t n = x_to - x_from;
    // `used` never passes `available`, so the subtraction cannot wrap. A mask that marks more
    // pixels than the frame carries fails here, with earlier runs already written.
    if(n > d->available - d->used) return false;
    // With a border and w = 10 the stride is 12, so a run at y = 2, x = 3 starts at pixel 3 * 12 +
    // 4 = 40, byte 160.
    std::memcpy(d->target + ((y + d->shift) * d->stride_px + x_from + d->shift) * 4, d->pixels + d->used * 4, n * 4);
    d->used += n;
    return true;
}

// Pixels the mask does not mark keep what the target held before. With the internal buffer the
// picture gets a one-pixel border; otherwise it goes straight into the caller's buffer, rows
// packed at w pixels.
AnimFileBuffer* anim_file_img_step_disperse(AnimFile* anim, AnimFileBuffer* in) {
    teko_check(in->content == AnimFileBufferContentFullColor);
    const bool bordered = anim->options == AnimFileOptionIntermediateInternalBuffer;
    const size_t w = anim->meta.info.width, h = anim->meta.info.height;
    AnimFileBuffer* target = bordered ? &anim->img.buffer_persistent : &anim->img.buffer_cutout;
    Disperse d = {target->data, bordered ? w + 2 : w, bordered ? size_t(1) : size_t(0),
                  in->data,     in->filled_bytes / 4, 0};
    if(!anim_file_mask_iterate(anim, disperse_run, &d)) return nullptr;
    const size_t left = d.available - d.used;
    // Unused pixels mean that mask and pixel data disagree, so the frame fails.
    if(left > (anim->img.gray4_padding ? 1u : 0u)) return nullptr;
    target->content = bordered ? AnimFileBufferContentDispersed : AnimFileBufferContentCut;
    target->filled_bytes = bordered ? (w + 2) * (h + 2) * 4 : w * h * 4;
    return target;
}

AnimFileBuffer* anim_file_img_step_cut(AnimFile* anim, AnimFileBuffer* in) {
    if(anim->options != AnimFileOptionIntermediateInternalBuffer) {
        teko_check(in->content == AnimFileBufferContentCut);
        return in;
    }
    const size_t w = anim->meta.info.width, h = anim->meta.info.height;
    teko_check(in->content == AnimFileBufferContentDispersed && in->filled_bytes == (w + 2) * (h + 2) * 4);
    AnimFileBuffer* out = &anim->img.buffer_cutout;
    // Skips the border's top row and left column: for w = 10 that is 13 pixels, byte 52. The 3 x 3
    // kernel can then read one pixel beyond each edge and stay inside the buffer.
    const DspImageBuffer src = {in->data + ((w + 2) + 1) * 4, w, w + 2, h, 4};
    // An output larger than the picture keeps its rows' stride; the kernel fills only the picture's part of it.
    const size_t dst_w = anim->img.cutout_w < w ? anim->img.cutout_w : w;
    const size_t dst_h = anim->img.cutout_h < h ? anim->img.cutout_h : h;
    const DspImageBuffer dst = {out->data, dst_w, anim->img.cutout_w, dst_h, 4};
    dsp_2d_kernel_apply(3, anim->img.cutout_kernel, src, dst, anim->img.cutout_x, anim->img.cutout_y);
    out->content = AnimFileBufferContentCut;
    out->filled_bytes = w * h * 4;
    return out;
}

bool alloc_buffer(AnimFileBuffer* buffer, size_t bytes) {
    buffer->data = static_cast<uint8_t*>(memmgr_try_alloc(bytes));
    buffer->max_bytes = buffer->data ? bytes : 0;
    buffer->filled_bytes = 0;
    buffer->content = AnimFileBufferContentUninitialized;
    return buffer->data != nullptr;
}

} // namespace

bool anim_file_img_alloc(AnimFile* anim) {
    // Sized by the file's header: up to 257 x 257 pixels each, which the heap may not hold.
    const size_t bytes = (size_t(anim->meta.header.width) + 2) * (size_t(anim->meta.header.height) + 2) * 4;
    // Buffers obtained before a failure stay in place; anim_file_open releases them through
    // anim_file_free.
    if(!alloc_buffer(&anim->img.buffer_a, bytes) || !alloc_buffer(&anim->img.buffer_b, bytes)) return false;
    if(anim->options == AnimFileOptionIntermediateInternalBuffer)
        return alloc_buffer(&anim->img.buffer_persistent, bytes);
    return true;
}

// buffer_cutout is left out because its memory is the caller's. Buffers that were never allocated
// are null, which free accepts.
void anim_file_img_free(AnimFile* anim) {
    free(anim->img.buffer_a.data);
    free(anim->img.buffer_b.data);
    free(anim->img.buffer_persistent.data);
}

// Expects the frame's bytes in buffer_a, labelled as read from the file. Each step returns the
// buffer holding its result, and null ends the chain.
bool anim_file_img_full_decode(AnimFile* anim) {
    AnimFileBuffer* buffer = &anim->img.buffer_a;
    buffer = anim_file_img_step_decode(anim, buffer);
    if(buffer) buffer = anim_file_img_step_unpack(anim, buffer);
    if(buffer) buffer = anim_file_img_step_disperse(anim, buffer);
    if(buffer) buffer = anim_file_img_step_cut(anim, buffer);
    if(!buffer) return false;
    teko_check(buffer == &anim->img.buffer_cutout && buffer->content == AnimFileBufferContentCut);
    return true;
}
