#include <toolbox/sha256_calc.h>

#include <toolbox/hex.h>

#include <core/check.h>

#include <mbedtls/sha256.h>

#include <cstring>

extern "C" void sha256_calc_buffer(const uint8_t* buffer, size_t size, unsigned char out[32]) {
    teko_check(buffer || size == 0);
    teko_check(out);
    // Without hardware acceleration the software path cannot fail.
    teko_check(mbedtls_sha256_ret(buffer, size, out, 0) == 0);
}

extern "C" void sha256_string_calc_buffer(const uint8_t* buffer, size_t size, TekoString* out) {
    teko_check(out);
    unsigned char digest[32];
    sha256_calc_buffer(buffer, size, digest);
    hex_bytes_to_string(digest, sizeof(digest), out);
}

extern "C" bool sha256_string_equal(const char* a, const char* b) {
    teko_check(a && b);
    const size_t length_a = strlen(a);
    const size_t length_b = strlen(b);
    unsigned char differ = length_a != length_b;
    // Every byte of the longer text is looked at, whether or not an earlier one differed.
    const size_t length = length_a > length_b ? length_a : length_b;
    for(size_t i = 0; i < length; i++) {
        const unsigned char x = i < length_a ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < length_b ? static_cast<unsigned char>(b[i]) : 0;
        differ |= x ^ y;
    }
    return differ == 0;
}
