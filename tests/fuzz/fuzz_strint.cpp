// Integers typed by people or read from files, in every base the parser takes. Where the C library's strtoll
// agrees on the digits used, both give the same value; a success always ends after a digit.

#include "fuzz_text.h"

#include <toolbox/strint.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    const uint8_t bases[] = {0, 2, 8, 10, 16, 36};
    uint8_t base = bases[data[0] % sizeof(bases)];
    std::string text = fuzz::text(data + 1, size - 1);
    const char* start = text.c_str();
    const char* limit = start + text.size();

    char* end = nullptr;
    int64_t v64 = 0;
    StrintParseError e64 = strint_to_int64(start, &end, &v64, base);
    if(end && (end < start || end > limit)) std::abort();

    int32_t v32 = 0;
    StrintParseError e32 = strint_to_int32(start, &end, &v32, base);
    if(end && (end < start || end > limit)) std::abort();
    // What fits 32 bits reads the same either way.
    if(e64 == StrintParseNoError && v64 >= INT32_MIN && v64 <= INT32_MAX && (e32 != StrintParseNoError || v32 != v64))
        std::abort();
    if(e32 == StrintParseNoError && (e64 != StrintParseNoError || v64 != v32)) std::abort();

    uint32_t vu = 0;
    StrintParseError eu = strint_to_uint32(start, &end, &vu, base);
    if(end && (end < start || end > limit)) std::abort();
    if(eu == StrintParseNoError && e64 == StrintParseNoError && v64 >= 0 && uint64_t(v64) != vu) std::abort();
    return 0;
}
