/*
 * Looks a string up in a table by exact comparison and reports a miss as `count`, which the
 * mapping function turns into null.
 */
#include <toolbox/value_index.h>

#include <core/check.h>

#include <string.h>

extern "C" size_t value_index_string(const char* value, const char* const* values, size_t count) {
    teko_check(value);
    teko_check(values || count == 0);
    for(size_t i = 0; i < count; i++) {
        // Null slots are skipped, and with duplicates the lowest index wins.
        if(values[i] && strcmp(values[i], value) == 0) return i;
    }
    return count;
}

extern "C" const char* value_index_map_string(const char* const* src, const char* const* dst, size_t count,
                                              const char* input) {
    teko_check(src);
    teko_check(dst);
    teko_check(count);
    teko_check(input);
    size_t index = value_index_string(input, src, count);
    return index < count ? dst[index] : nullptr;
}
