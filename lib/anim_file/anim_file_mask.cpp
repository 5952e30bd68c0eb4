// Masks: which pixels of a frame receive new values, handed on as runs within rows so that each run is one
// block copy.

#include "anim_file_i.h"

#include <core/memmgr.h>

#include <toolbox/bit_queue.h>

namespace {

struct RunSplitter {
    size_t width, total;
    AnimFileMaskFill fill;
    void* context;

    // Marks pixels [from, to) of the row-major picture; runs cross row ends, and what lies past the last row is
    // ignored.
    bool mark(size_t from, size_t to) {
        if(to > total) to = total;
        while(from < to) {
            const size_t y = from / width, x = from % width;
            const size_t row_end = (y + 1) * width;
            const size_t end = to < row_end ? to : row_end;
            if(!fill(context, y, x, x + (end - from))) return false;
            from = end;
        }
        return true;
    }
};

} // namespace

bool anim_file_mask_init(AnimFile* anim) {
    const size_t bytes = (size_t(anim->meta.header.max_mask_length) + 7) / 8;
    anim->mask.mask_bytes = bytes;
    if(bytes == 0) return true;
    anim->mask.mask_buffer = static_cast<uint8_t*>(memmgr_try_alloc(bytes));
    return anim->mask.mask_buffer != nullptr;
}

bool anim_file_mask_iterate(const AnimFile* anim, AnimFileMaskFill fill, void* context) {
    const uint8_t* hdr = anim->seq.frame_hdr;
    const unsigned kind = hdr[0] >> 4;
    const size_t mask_length = size_t(hdr[1] | hdr[2] << 8);
    RunSplitter runs = {anim->meta.info.width, anim->meta.info.width * anim->meta.info.height, fill, context};
    switch(kind) {
    case AnimFileMaskEncodingFullyBlack:
        return true;
    case AnimFileMaskEncodingFullyWhite:
        return runs.mark(0, runs.total);
    case AnimFileMaskEncodingRleFirstBlack:
    case AnimFileMaskEncodingRleFirstWhite: {
        if(mask_length == 0) return true;
        BitQ q;
        bit_queue_init(&q, anim->mask.mask_buffer, mask_length);
        bool white = kind == AnimFileMaskEncodingRleFirstWhite;
        size_t at = 0;
        while(!bit_queue_end(&q) && at < runs.total) {
            size_t n = bit_queue_read(&q, 3);
            if(n == 7) n = bit_queue_read(&q, 8);
            if(white && !runs.mark(at, at + n)) return false;
            at += n;
            white = !white;
        }
        return true;
    }
    case AnimFileMaskEncodingBitmap: {
        const uint8_t* bits = anim->mask.mask_buffer;
        const size_t count = mask_length < runs.total ? mask_length : runs.total;
        size_t i = 0;
        while(i < count) {
            if(!(bits[i >> 3] & (0x80u >> (i & 7)))) {
                i++;
                continue;
            }
            size_t j = i + 1;
            while(j < count && (bits[j >> 3] & (0x80u >> (j & 7)))) j++;
            if(!runs.mark(i, j)) return false;
            i = j;
        }
        return true;
    }
    default:
        return false;
    }
}
