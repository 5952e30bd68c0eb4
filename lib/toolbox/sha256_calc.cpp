#include <toolbox/sha256_calc.h>

#include <toolbox/hex.h>

#include <core/check.h>

#include <mbedtls/sha256.h>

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
