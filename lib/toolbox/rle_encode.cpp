#include <toolbox/rle_encode.h>

#include <core/check.h>

#include <string.h>

namespace {

constexpr size_t max_count = 127;
constexpr uint8_t literal_flag = 0x80;

// Block equality inlined for the pixel sizes in use (grey, two-byte grey, RGB, RGBA); memcmp otherwise.
template <size_t Fixed> struct Blocks {
    const uint8_t* data;
    size_t size;
    size_t count;

    const uint8_t* at(size_t index) const { return data + index * (Fixed ? Fixed : size); }
    bool equal(size_t a, size_t b) const { return memcmp(at(a), at(b), Fixed ? Fixed : size) == 0; }
};

template <typename B> size_t run_length(const B& blocks, size_t pos) {
    size_t run = 1;
    while(pos + run < blocks.count && run < max_count && blocks.equal(pos, pos + run)) run++;
    return run;
}

// Runs of up to four equal blocks stay inside a literal; a fifth ends it before the run.
template <typename B> size_t literal_length(const B& blocks, size_t pos) {
    size_t count = 0;
    size_t pending = 0;
    for(size_t i = pos;; i++) {
        if(i + 1 == blocks.count) {
            count += pending + 1;
            break;
        }
        if(blocks.equal(i, i + 1)) {
            if(++pending > 3) break;
        } else {
            count += pending + 1;
            pending = 0;
            if(count >= max_count) break;
        }
    }
    return count < max_count ? count : max_count;
}

template <size_t Fixed>
bool compress_blocks(const uint8_t* src, size_t src_len, uint8_t* dest, size_t dest_len, size_t blk_size,
                     size_t* result_len) {
    const Blocks<Fixed> blocks{src, blk_size, src_len / blk_size};
    size_t out = 0;
    for(size_t pos = 0; pos < blocks.count;) {
        size_t count = run_length(blocks, pos);
        const bool repeat = count >= 3;
        if(!repeat) count = literal_length(blocks, pos);
        const size_t data_size = repeat ? blk_size : count * blk_size;

        // A record must leave at least one byte free, so a success is always shorter than the destination.
        if(out + 1 + data_size >= dest_len) {
            *result_len = 0;
            return false;
        }
        dest[out++] = repeat ? (uint8_t)count : (uint8_t)(literal_flag | count);
        memcpy(dest + out, blocks.at(pos), data_size);
        out += data_size;
        pos += count;
    }
    *result_len = out;
    return true;
}

} // namespace

extern "C" bool rle_compress(const uint8_t* src, size_t src_len, uint8_t* dest, size_t dest_len, size_t blk_size,
                             size_t* result_len) {
    teko_check(blk_size > 0);
    teko_check(src_len % blk_size == 0);
    teko_check(src || src_len == 0);
    teko_check(dest || dest_len == 0);
    teko_check(result_len);

    switch(blk_size) {
    case 1:
        return compress_blocks<1>(src, src_len, dest, dest_len, blk_size, result_len);
    case 2:
        return compress_blocks<2>(src, src_len, dest, dest_len, blk_size, result_len);
    case 3:
        return compress_blocks<3>(src, src_len, dest, dest_len, blk_size, result_len);
    case 4:
        return compress_blocks<4>(src, src_len, dest, dest_len, blk_size, result_len);
    default:
        return compress_blocks<0>(src, src_len, dest, dest_len, blk_size, result_len);
    }
}

extern "C" bool rle_decompress(const uint8_t* src, size_t src_len, uint8_t* dest, size_t dest_len, size_t blk_size,
                               size_t* result_len) {
    teko_check(blk_size > 0);
    teko_check(src || src_len == 0);
    teko_check(dest || dest_len == 0);
    teko_check(result_len);

    size_t in = 0;
    size_t out = 0;
    while(in < src_len) {
        const uint8_t opcode = src[in++];
        const size_t count = opcode & 0x7F;
        const size_t output_size = count * blk_size;
        const size_t data_size = (opcode & literal_flag) ? output_size : blk_size;
        if(output_size > dest_len - out || data_size > src_len - in) {
            *result_len = 0;
            return false;
        }
        if(opcode & literal_flag) {
            memcpy(dest + out, src + in, data_size);
        } else if(blk_size == 1) {
            memset(dest + out, src[in], count);
        } else if(count > 0) {
            // Doubling copies from the part already written.
            memcpy(dest + out, src + in, blk_size);
            for(size_t filled = blk_size; filled < output_size;) {
                const size_t n = filled < output_size - filled ? filled : output_size - filled;
                memcpy(dest + out + filled, dest + out, n);
                filled += n;
            }
        }
        in += data_size;
        out += output_size;
    }
    *result_len = out;
    return true;
}
