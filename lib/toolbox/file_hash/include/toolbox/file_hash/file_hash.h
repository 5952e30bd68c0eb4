#pragma once

// Checksums of whole files held by the storage service: CRC-32 with progress, MD5 and SHA-256 by path.

#include <stdbool.h>
#include <stdint.h>

#include <core/teko_string.h>
#include <storage.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*FileCrcProgressCb)(uint8_t percent, void* context);

/** The file must be open and seekable to 0. Progress after each 512-byte step: no report for an empty file. */
uint32_t crc32_calc_file(File* file, FileCrcProgressCb progress, void* context);

/** Open `path` on `file`, hash it and close it; false on an open or read error (the digest so far is still
 * written), with the file's last error in `error` when given. */
bool md5_calc_file(File* file, const char* path, unsigned char output[16], FS_Error* error);
bool sha256_calc_file(File* file, const char* path, unsigned char output[32], FS_Error* error);
/** The same with the digest as lower-case hex text in `output`. */
bool md5_string_calc_file(File* file, const char* path, TekoString* output, FS_Error* error);
bool sha256_string_calc_file(File* file, const char* path, TekoString* output, FS_Error* error);

#ifdef __cplusplus
}
#endif
