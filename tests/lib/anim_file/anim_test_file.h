#pragma once

// The tests' own writer of ".anim" files, kept apart from the reader and the asset tool: every field is laid
// out by hand, so a test can also write what a good encoder never would.

#include <cstdint>
#include <string>
#include <vector>

namespace anim_test {

struct Frame {
    uint8_t joint = 0x10; // FullyWhite, Raw
    uint16_t mask_bits = 0;
    std::vector<uint8_t> mask;
    std::vector<uint8_t> pixels;
};

struct Section {
    uint32_t start, end;
    std::string name;
    int64_t offset = -1; // -1: the offset of frame `start`
};

struct File {
    uint8_t width = 3, height = 2, color_format = 0, fps = 10, flags = 0;
    std::vector<Frame> frames;
    std::vector<Section> sections; // empty: "default" over all frames
    // Header fields left at -1 are computed from the content.
    int64_t max_mask = -1, max_pixel = -1, section_count = -1, frame_count = -1;
    int64_t sections_length_delta = 0;

    std::vector<uint8_t> bytes() const;
    size_t frame_offset(size_t index) const;
};

/** Writes values most significant bit first, as the reader takes them. */
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    void put(uint32_t value, unsigned width);
    /** A run of an RLE mask: 3 bits, or 7 and 8 bits from 7 on. */
    void run(uint32_t length);
};

/** A bitmap mask frame from a string of '1' and '0' per pixel. */
Frame bitmap_frame(const std::string& marks, std::vector<uint8_t> pixels, uint8_t pixel_encoding = 0);
/** An RLE mask frame from alternating run lengths. */
Frame rle_frame(bool first_white, const std::vector<uint32_t>& runs, std::vector<uint8_t> pixels,
                uint8_t pixel_encoding = 0);

inline void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for(int i = 0; i < bytes; i++) out.push_back(uint8_t(value >> (8 * i)));
}

inline size_t File::frame_offset(size_t index) const {
    size_t sections = 0;
    if(this->sections.empty()) {
        sections = 12 + 8;
    } else {
        for(const Section& s : this->sections) sections += 12 + s.name.size() + 1;
    }
    size_t offset = 34 + size_t(int64_t(sections) + sections_length_delta);
    for(size_t i = 0; i < index; i++) offset += 5 + frames[i].mask.size() + frames[i].pixels.size();
    return offset;
}

inline std::vector<uint8_t> File::bytes() const {
    std::vector<Section> list = sections;
    if(list.empty()) list.push_back({0, uint32_t(frames.size() - 1), "default"});
    std::vector<uint8_t> chunk;
    for(const Section& s : list) {
        put_le(chunk, s.start, 4);
        put_le(chunk, s.end, 4);
        put_le(chunk, uint64_t(s.offset >= 0 ? s.offset : int64_t(frame_offset(s.start))), 4);
        for(char c : s.name) chunk.push_back(uint8_t(c));
        chunk.push_back(0);
    }
    if(sections_length_delta > 0) chunk.insert(chunk.end(), size_t(sections_length_delta), 0);
    if(sections_length_delta < 0) chunk.resize(chunk.size() - size_t(-sections_length_delta));
    std::vector<uint8_t> frames_chunk;
    uint64_t mask_max = 0, pixel_max = 0;
    for(const Frame& f : frames) {
        frames_chunk.push_back(f.joint);
        put_le(frames_chunk, f.mask_bits, 2);
        put_le(frames_chunk, f.pixels.size(), 2);
        frames_chunk.insert(frames_chunk.end(), f.mask.begin(), f.mask.end());
        frames_chunk.insert(frames_chunk.end(), f.pixels.begin(), f.pixels.end());
        if(f.mask_bits > mask_max) mask_max = f.mask_bits;
        if((f.joint & 0x0F) != 0 && f.pixels.size() > pixel_max) pixel_max = f.pixels.size();
    }
    std::vector<uint8_t> out;
    for(char c : std::string("bicycle1")) out.push_back(uint8_t(c));
    out.push_back(flags);
    out.push_back(width);
    out.push_back(height);
    out.push_back(color_format);
    put_le(out, uint64_t(max_mask >= 0 ? max_mask : int64_t(mask_max)), 2);
    put_le(out, uint64_t(max_pixel >= 0 ? max_pixel : int64_t(pixel_max)), 2);
    out.push_back(fps);
    out.push_back(0);
    put_le(out, chunk.size(), 4);
    put_le(out, frames_chunk.size(), 4);
    put_le(out, uint64_t(section_count >= 0 ? section_count : int64_t(list.size())), 4);
    put_le(out, uint64_t(frame_count >= 0 ? frame_count : int64_t(frames.size())), 4);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), frames_chunk.begin(), frames_chunk.end());
    return out;
}

inline void BitWriter::put(uint32_t value, unsigned width) {
    for(unsigned i = width; i-- > 0;) {
        if(bits % 8 == 0) bytes.push_back(0);
        if((value >> i) & 1) bytes.back() |= uint8_t(0x80u >> (bits % 8));
        bits++;
    }
}

inline void BitWriter::run(uint32_t length) {
    if(length < 7) {
        put(length, 3);
    } else {
        put(7, 3);
        put(length, 8);
    }
}

inline Frame bitmap_frame(const std::string& marks, std::vector<uint8_t> pixels, uint8_t pixel_encoding) {
    BitWriter w;
    for(char c : marks) w.put(c == '1', 1);
    return Frame{uint8_t(0x40 | pixel_encoding), uint16_t(w.bits), w.bytes, std::move(pixels)};
}

inline Frame rle_frame(bool first_white, const std::vector<uint32_t>& runs, std::vector<uint8_t> pixels,
                       uint8_t pixel_encoding) {
    BitWriter w;
    for(uint32_t r : runs) w.run(r);
    return Frame{uint8_t((first_white ? 0x30 : 0x20) | pixel_encoding), uint16_t(w.bits), w.bytes, std::move(pixels)};
}

} // namespace anim_test
