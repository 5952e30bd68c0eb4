#pragma once

// The input as a NUL-terminated text, for parsers of C strings: an embedded NUL ends the text there, as it
// would for the firmware's caller.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

inline std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz
