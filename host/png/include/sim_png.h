#pragma once

// 8-bit grey (1 channel) or RGB (3 channels, bytes R, G, B) pictures as PNG files. The reader takes what the
// writer makes and any other non-interlaced 8-bit grey, RGB, grey-alpha or RGBA file (alpha is dropped).

#include <cstdint>
#include <string>
#include <vector>

namespace sim_png {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0; // 1 grey, 3 RGB
    std::vector<uint8_t> pixels; // rows top to bottom, no padding

    bool operator==(const Image& other) const = default;
};

/** The PNG file's bytes. */
std::vector<uint8_t> encode(const Image& image);
/** False (and `error` set) for a file this reader cannot take. */
bool decode(const std::vector<uint8_t>& data, Image& image, std::string& error);

/** Written to a temporary name and renamed, so a reader never sees half a picture. */
bool write_file(const std::string& path, const Image& image);
bool read_file(const std::string& path, Image& image, std::string& error);

/** From a frame buffer: RGB888 (bytes B, G, R) or L8. */
Image from_rgb888(const uint8_t* bgr, uint32_t width, uint32_t height);
Image from_l8(const uint8_t* grey, uint32_t width, uint32_t height);

} // namespace sim_png
