// PNG encoding and decoding: the chunks, filters and zlib streams of 8-bit pictures.

#include "sim_png.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace sim_png {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Big-endian, as PNG stores its integers: 13 becomes 00 00 00 0D.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The length counts the data alone, while the checksum covers the type and the data. An IHDR with
// 13 bytes of data therefore takes 4 + 4 + 13 + 4 = 25 bytes.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c, with ties
// going to a, then b. For a = 50, b = 60, c = 40 the estimate is 70 and the distances are 20, 10
// and 30, so b is returned. The order of the tests matters, since a reader must choose exactly as
// the writer did.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if(pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

} // namespace

// Expects channels to be 1 or 3 and pixels to hold at least width * height * channels bytes;
// neither is checked here.
std::vector<uint8_t> encode(const Image& image) {
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, image.width);
    put32(ihdr, image.height);
    ihdr.push_back(8);
    // Colour type 2 is RGB and 0 is grey. The three zeros after it are the compression method, the
    // filter method and no interlacing.
    ihdr.push_back(image.channels == 3 ? 2 : 0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    chunk(out, "IHDR", ihdr);
    const size_t row = size_t(image.width) * image.channels;
    std::vector<uint8_t> raw;
    // Each row has one filter byte in front: a 2 x 2 RGB picture has rows of 6 bytes and 14 raw
    // bytes in all.
    raw.reserve((row + 1) * image.height);
    for(uint32_t y = 0; y < image.height; y++) {
        raw.push_back(0); // filter None: the pictures are small, and byte-stable output matters more
        raw.insert(raw.end(), image.pixels.begin() + long(y * row), image.pixels.begin() + long((y + 1) * row));
    }
    // The worst-case size for the buffer; compress2 then puts the real size in its place, and the
    // resize cuts off the unused tail.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9);
    z.resize(size);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

bool decode(const std::vector<uint8_t>& data, Image& image, std::string& error) {
    if(data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    uint32_t width = 0, height = 0, type = 0;
    std::vector<uint8_t> z;
    size_t pos = 8;
    bool have_header = false;
    // 12 bytes are the length, type and checksum of an empty chunk. This bound also keeps the
    // subtraction in the next check from going below zero.
    while(pos + 12 <= data.size()) {
        const uint32_t length = get32(&data[pos]);
        // Compared by subtraction, so a huge length from the file cannot wrap a sum around and
        // pass.
        if(length > data.size() - pos - 12) {
            error = "truncated chunk";
            return false;
        }
        const char* kind = reinterpret_cast<const char*>(&data[pos + 4]);
        const uint8_t* body = &data[pos + 8];
        if(uint32_t(crc32(0, &data[pos + 4], length + 4)) != get32(body + length)) {
            error = "chunk checksum mismatch";
            return false;
        }
        // Chunk types not named here are skipped once their checksum holds.
        if(std::memcmp(kind, "IHDR", 4) == 0 && length == 13) {
            width = get32(body);
            height = get32(body + 4);
            type = body[9];
            // Type 3, the palette picture, is among the types refused.
            if(body[8] != 8 || body[12] != 0 || (type != 0 && type != 2 && type != 4 && type != 6)) {
                error = "only 8-bit, non-interlaced grey, RGB, grey-alpha or RGBA pictures";
                return false;
            }
            // Bounds the buffers below: at 16384 x 16384 with 4 channels the raw data is 65537 *
            // 16384 bytes, just over 1 GiB.
            if(width == 0 || height == 0 || width > 16384 || height > 16384) {
                error = "picture size out of range";
                return false;
            }
            have_header = true;
        } else if(std::memcmp(kind, "IDAT", 4) == 0) {
            // A picture's zlib stream may be split over several IDAT chunks, so the pieces are
            // joined before unpacking.
            z.insert(z.end(), body, body + length);
        } else if(std::memcmp(kind, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + length;
    }
    if(!have_header) {
        error = "no header";
        return false;
    }
    const uint32_t in_channels = type == 0 ? 1 : type == 2 ? 3 : type == 4 ? 2 : 4;
    const size_t row = size_t(width) * in_channels;
    std::vector<uint8_t> raw((row + 1) * height);
    uLongf size = uLongf(raw.size());
    // The raw size is known from the header. Surplus data makes uncompress fail, and the size
    // comparison catches a stream that is too short.
    if(uncompress(raw.data(), &size, z.data(), uLong(z.size())) != Z_OK || size != raw.size()) {
        error = "bad image data";
        return false;
    }
    std::vector<uint8_t> pixels(row * height);
    for(uint32_t y = 0; y < height; y++) {
        const uint8_t filter = raw[y * (row + 1)];
        const uint8_t* src = &raw[y * (row + 1) + 1];
        uint8_t* dst = &pixels[y * row];
        const uint8_t* up = y ? &pixels[(y - 1) * row] : nullptr;
        for(size_t i = 0; i < row; i++) {
            // The filters work on bytes, so "left" is the same channel of the previous pixel,
            // in_channels bytes back. Neighbours outside the picture count as 0, and all three
            // come from pixels already restored, not from the filtered input.
            const uint8_t a = i >= in_channels ? dst[i - in_channels] : 0;
            const uint8_t b = up ? up[i] : 0;
            const uint8_t c = (up && i >= in_channels) ? up[i - in_channels] : 0;
            uint8_t v = src[i];
            switch(filter) {
            case 0:
                break;
            case 1:
                // The cast makes the sum wrap modulo 256, as the filters require: 250 + 10 gives
                // 4.
                v = uint8_t(v + a);
                break;
            case 2:
                v = uint8_t(v + b);
                break;
            case 3:
                // a + b is an int and does not wrap before the halving: 200 and 100 average to
                // 150.
                v = uint8_t(v + (a + b) / 2);
                break;
            case 4:
                v = uint8_t(v + paeth(a, b, c));
                break;
            default:
                error = "bad row filter";
                return false;
            }
            dst[i] = v;
        }
    }
    // The caller's image is first touched here, so a failed decode leaves it as it was.
    image.width = width;
    image.height = height;
    image.channels = (type == 0 || type == 4) ? 1 : 3;
    image.pixels.resize(size_t(width) * height * image.channels);
    for(size_t p = 0; p < size_t(width) * height; p++) {
        // Alpha is the last channel of a pixel, so copying just the leading ones drops it: for
        // RGBA, pixel 1 takes bytes 4, 5 and 6 and skips 7.
        for(uint32_t ch = 0; ch < image.channels; ch++)
            image.pixels[p * image.channels + ch] = pixels[p * in_channels + ch];
    }
    return true;
}

bool write_file(const std::string& path, const Image& image) {
    const std::vector<uint8_t> bytes = encode(image);
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if(!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition, so the file is closed in either case, and an error
    // while flushing the last bytes counts as a failed write.
    if(std::fclose(f) != 0 || !ok) {
        unlink(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool read_file(const std::string& path, Image& image, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if(!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    while((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return decode(bytes, image, error);
}

// Swaps the first and third byte of each pixel: B, G, R = 1, 2, 3 becomes 3, 2, 1. The buffer must
// be packed, with no padding between rows.
Image from_rgb888(const uint8_t* bgr, uint32_t width, uint32_t height) {
    Image image{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    for(size_t i = 0; i < size_t(width) * height; i++) {
        image.pixels[3 * i] = bgr[3 * i + 2];
        image.pixels[3 * i + 1] = bgr[3 * i + 1];
        image.pixels[3 * i + 2] = bgr[3 * i];
    }
    return image;
}

Image from_l8(const uint8_t* grey, uint32_t width, uint32_t height) {
    return Image{width, height, 1, std::vector<uint8_t>(grey, grey + size_t(width) * height)};
}

} // namespace sim_png
