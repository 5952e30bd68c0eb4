/*
 * Turns the bytes of an animation into the full picture shown after each frame. The decoder reads
 * a fixed header, walks the section table, then goes through the frames in file order. Each frame
 * gives a mask of changed pixels and a list of new colours, which are laid over the picture left
 * by the frame before, so a frame cannot be decoded alone. Besides the pictures, the result
 * records which encodings each frame used. A wrong signature, too few colours or bytes left at the
 * end raise an exception.
 */
#pragma once

// A second decoder of ".anim" files for the tests, written from the format alone and kept simple: the whole
// mask as one flag per pixel, every pixel one by one. It trusts its input (only tool outputs reach it).

#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace reference {

struct Anim {
    unsigned width = 0, height = 0, format = 0, fps = 0;
    std::vector<std::vector<uint32_t>> frames; // 0xAARRGGBB per pixel, as shown after each frame
    std::vector<std::pair<unsigned, unsigned>> encodings; // (mask kind, pixel kind) per frame
    struct Section {
        std::string name;
        unsigned start, end;
    };
    std::vector<Section> sections;
};

// Starts at the highest byte, so the bytes 34 12 (hex) give 0x1234.
inline uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for(int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

// Each channel must be 0 to 255; a larger value would spill into its neighbour.
inline uint32_t argb(unsigned r, unsigned g, unsigned b, unsigned a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

inline Anim decode(const std::vector<uint8_t>& f) {
    Anim out;
    if(f.size() < 34 || std::memcmp(f.data(), "bicycle1", 8) != 0) throw std::runtime_error("not an animation");
    out.width = f[9];
    out.height = f[10];
    out.format = f[11];
    out.fps = f[16];
    const uint32_t sections_length = le(&f[18], 4), frame_count = le(&f[30], 4);
    // An entry is start, end, four skipped bytes and a zero-terminated name: at least 13 bytes,
    // and 17 for a name of four letters.
    for(size_t at = 34; at + 13 <= 34 + sections_length;) {
        Anim::Section s;
        s.start = le(&f[at], 4);
        s.end = le(&f[at + 4], 4);
        s.name = reinterpret_cast<const char*>(&f[at + 12]);
        at += 13 + s.name.size();
        out.sections.push_back(s);
    }
    const size_t n = size_t(out.width) * out.height;
    // Lives across frames; pixels that no frame has marked stay 0.
    std::vector<uint32_t> shown(n, 0);
    size_t at = 34 + sections_length;
    for(uint32_t k = 0; k < frame_count; k++) {
        // One byte holds both kinds: 0x42 is mask kind 4 with pixel kind 2.
        const unsigned mask_kind = f[at] >> 4, pixel_kind = f[at] & 15;
        const unsigned mask_bits = le(&f[at + 1], 2), pixel_length = le(&f[at + 3], 2);
        const uint8_t* mask = &f[at + 5];
        // The mask is padded to whole bytes, so 10 bits occupy 2.
        const uint8_t* px = mask + (mask_bits + 7) / 8;
        out.encodings.push_back({mask_kind, pixel_kind});
        auto bit = [&](unsigned i) { return (mask[i / 8] >> (7 - i % 8)) & 1; };
        // Kind 1 marks the whole picture. Other kinds start with nothing marked, and one without a
        // branch below leaves the picture unchanged.
        std::vector<bool> marked(n, mask_kind == 1);
        if(mask_kind == 4) {
            for(unsigned i = 0; i < mask_bits && i < n; i++) marked[i] = bit(i);
        } else if(mask_kind == 2 || mask_kind == 3) {
            unsigned pos = 0, p = 0;
            // Runs alternate between unmarked and marked pixels; the kind says which comes first.
            bool white = mask_kind == 3;
            auto read = [&](unsigned bits) {
                unsigned v = 0;
                for(unsigned b = 0; b < bits; b++) v = v << 1 | bit(pos++);
                return v;
            };
            while(pos < mask_bits) {
                unsigned run = read(3);
                // Lengths 0 to 6 fit in three bits, and 7 announces an eight-bit length: 111
                // 00001010 is a run of 10. A zero run only switches sides, which lets a stretch go
                // on past 255.
                if(run == 7) run = read(8);
                for(unsigned r = 0; r < run; r++, p++)
                    if(white && p < n) marked[p] = true;
                white = !white;
            }
        }
        // The new values, in the file's format or as QOI chunks.
        std::vector<uint8_t> bytes(px, px + pixel_length);
        if(pixel_kind == 1) {
            const unsigned block = out.format == 0 ? 3 : out.format == 1 ? 1 : 4;
            std::vector<uint8_t> plain;
            for(size_t i = 0; i < bytes.size();) {
                const unsigned op = bytes[i++], count = op & 0x7F;
                // High bit set: count blocks follow as they are. Clear: one block is repeated
                // count times. With 3-byte blocks, 0x82 takes six bytes and 0x02 writes the next
                // three twice.
                if(op & 0x80) {
                    plain.insert(plain.end(), bytes.begin() + long(i), bytes.begin() + long(i + count * block));
                    i += count * block;
                } else {
                    for(unsigned c = 0; c < count; c++)
                        plain.insert(plain.end(), bytes.begin() + long(i), bytes.begin() + long(i + block));
                    i += block;
                }
            }
            bytes = plain;
        }
        std::vector<uint32_t> values;
        if(pixel_kind == 2) {
            // Colour and index start afresh in every frame.
            uint8_t r = 0, g = 0, b = 0, a = 255;
            uint32_t index[64] = {};
            for(size_t i = 0; i < bytes.size();) {
                const uint8_t op = bytes[i++];
                unsigned repeat = 1;
                // 0xFE and 0xFF also begin with the bits of a run, so they must be tested first.
                if(op == 0xFE) {
                    r = bytes[i], g = bytes[i + 1], b = bytes[i + 2];
                    i += 3;
                } else if(op == 0xFF) {
                    r = bytes[i], g = bytes[i + 1], b = bytes[i + 2], a = bytes[i + 3];
                    i += 4;
                } else if((op >> 6) == 0) {
                    const uint32_t v = index[op];
                    a = uint8_t(v >> 24), r = uint8_t(v >> 16), g = uint8_t(v >> 8), b = uint8_t(v);
                } else if((op >> 6) == 1) {
                    // Differences are stored plus 2 and wrap at 256: 0 with a stored 1 becomes
                    // 255.
                    r = uint8_t(r + ((op >> 4) & 3) - 2), g = uint8_t(g + ((op >> 2) & 3) - 2),
                    b = uint8_t(b + (op & 3) - 2);
                } else if((op >> 6) == 2) {
                    // Red and blue are relative to the green change: 0xA2 0x97 adds 2 to green, 2
                    // + 9 - 8 = 3 to red and 2 + 7 - 8 = 1 to blue.
                    const int dg = (op & 63) - 32;
                    const uint8_t next = bytes[i++];
                    r = uint8_t(r + dg + (next >> 4) - 8), g = uint8_t(g + dg), b = uint8_t(b + dg + (next & 15) - 8);
                } else {
                    repeat = (op & 63) + 1u;
                }
                const bool run = op < 0xFE && (op >> 6) == 3;
                // A run leaves the index alone. This matters at the start of a frame, where the
                // initial opaque black is not yet in its slot.
                if(!run) index[(r * 3 + g * 5 + b * 7 + a * 11) % 64] = argb(r, g, b, a);
                for(unsigned t = 0; t < repeat; t++) values.push_back(argb(r, g, b, a));
            }
        } else if(out.format == 0) {
            for(size_t i = 0; i + 3 <= bytes.size(); i += 3)
                values.push_back(argb(bytes[i + 2], bytes[i + 1], bytes[i], 255));
        } else if(out.format == 1) {
            for(uint8_t byte : bytes) {
                // Two grey pixels per byte, high half first: 0xA3 gives 0xA0, then 0x30.
                values.push_back(argb(byte & 0xF0, byte & 0xF0, byte & 0xF0, 255));
                const unsigned lo = (byte & 15u) * 16;
                values.push_back(argb(lo, lo, lo, 255));
            }
        } else {
            for(size_t i = 0; i + 4 <= bytes.size(); i += 4)
                values.push_back(argb(bytes[i + 2], bytes[i + 1], bytes[i], bytes[i + 3]));
        }
        size_t next = 0;
        for(size_t i = 0; i < n; i++) {
            if(!marked[i]) continue;
            // Too few colours is an error, but a surplus is ignored; an odd number of 4-bit pixels
            // leaves one over.
            if(next >= values.size()) throw std::runtime_error("frame " + std::to_string(k) + ": pixels missing");
            shown[i] = values[next++];
        }
        out.frames.push_back(shown);
        // The next frame is found from the stored length, not from how much was decoded.
        at = size_t(px - f.data()) + pixel_length;
    }
    if(at != f.size()) throw std::runtime_error("bytes after the frames");
    return out;
}

} // namespace reference
