#include "toolbox/file_hash/file_hash.h"

#include <core/check.h>
#include <toolbox/crc32_calc.h>

#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>

#include <vector>

#define CRC_PIECE 512u
#define MD5_PIECE 512u
#define SHA256_PIECE 32768u

namespace {

// Reads `path` piece by piece into `update`; false on an open or read error.
template <typename Update> bool hash_file(File* file, const char* path, size_t piece, FS_Error* error, Update update) {
    teko_check(file && path);
    bool ok = storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING);
    if(ok) {
        std::vector<uint8_t> buffer(piece);
        for(;;) {
            size_t got = storage_file_read(file, buffer.data(), buffer.size());
            if(got > 0) update(buffer.data(), got);
            if(storage_file_get_error(file) != FSE_OK) {
                ok = false;
                break;
            }
            if(got == 0) break;
        }
    }
    if(error) *error = storage_file_get_error(file);
    storage_file_close(file);
    return ok;
}

void to_hex(const unsigned char* digest, size_t size, TekoString* out) {
    teko_string_reset(out);
    for(size_t i = 0; i < size; i++) teko_string_cat_printf(out, "%02x", digest[i]);
}

} // namespace

extern "C" {

uint32_t crc32_calc_file(File* file, FileCrcProgressCb progress, void* context) {
    teko_check(file && storage_file_is_open(file));
    teko_check(storage_file_seek(file, 0, true));
    const uint64_t size = storage_file_size(file);
    std::vector<uint8_t> buffer(CRC_PIECE);
    uint32_t crc = 0;
    uint64_t done = 0;
    while(done < size) {
        size_t got = storage_file_read(file, buffer.data(), buffer.size());
        if(got == 0) break;
        crc = crc32_calc_buffer(crc, buffer.data(), got);
        done += got;
        // 64-bit arithmetic: count * 100 overflows 32 bits from about 43 MB on.
        if(progress && done % CRC_PIECE == 0) progress(uint8_t(done * 100 / size), context);
    }
    return crc;
}

bool md5_calc_file(File* file, const char* path, unsigned char output[16], FS_Error* error) {
    teko_check(output);
    mbedtls_md5_context ctx;
    mbedtls_md5_init(&ctx);
    mbedtls_md5_starts_ret(&ctx);
    bool ok = hash_file(file, path, MD5_PIECE, error,
                        [&](const uint8_t* data, size_t size) { mbedtls_md5_update_ret(&ctx, data, size); });
    mbedtls_md5_finish_ret(&ctx, output);
    mbedtls_md5_free(&ctx);
    return ok;
}

bool sha256_calc_file(File* file, const char* path, unsigned char output[32], FS_Error* error) {
    teko_check(output);
    mbedtls_sha256_context ctx;
    mbedtls_sha256_init(&ctx);
    mbedtls_sha256_starts_ret(&ctx, 0);
    bool ok = hash_file(file, path, SHA256_PIECE, error,
                        [&](const uint8_t* data, size_t size) { mbedtls_sha256_update_ret(&ctx, data, size); });
    mbedtls_sha256_finish_ret(&ctx, output);
    mbedtls_sha256_free(&ctx);
    return ok;
}

bool md5_string_calc_file(File* file, const char* path, TekoString* output, FS_Error* error) {
    teko_check(output);
    unsigned char digest[16];
    bool ok = md5_calc_file(file, path, digest, error);
    to_hex(digest, sizeof(digest), output);
    return ok;
}

bool sha256_string_calc_file(File* file, const char* path, TekoString* output, FS_Error* error) {
    teko_check(output);
    unsigned char digest[32];
    bool ok = sha256_calc_file(file, path, digest, error);
    to_hex(digest, sizeof(digest), output);
    return ok;
}

} // extern "C"
