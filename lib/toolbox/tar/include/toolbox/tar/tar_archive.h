#pragma once

// Tar archives in storage files: unpacking plain, gzip- and heatshrink-compressed archives under a folder, and
// building plain archives from files and folder trees.

#include <stdbool.h>
#include <stdint.h>

#include <core/teko_string.h>
#include <storage.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TarArchive TarArchive;

/** The values are the mode letters. */
typedef enum {
    TarOpenModeRead = 'r',
    TarOpenModeWrite = 'w',
    TarOpenModeReadHeatshrink = 'h',
    TarOpenModeReadGzip = 'g',
    TarOpenModeReadAuto = 'a',
} TarOpenMode;

/** False skips the entry. */
typedef bool (*tar_unpack_file_cb)(const char* entry_name, bool is_directory, void* context);
/** Rewrites a file entry's name in place before extraction. */
typedef void (*TarArchiveNameConverter)(TekoString* name);

TarArchive* tar_archive_alloc(Storage* storage);
void tar_archive_free(TarArchive* archive);
bool tar_archive_open(TarArchive* archive, const char* path, TarOpenMode mode);
void tar_archive_set_file_callback(TarArchive* archive, tar_unpack_file_cb callback, void* context);

/** Bounds of one unpack: the bytes of its files and the count of its entries (every header, skipped ones too);
 * 0 leaves a bound off. The unpack fails at the first entry that would cross one, before writing it. */
void tar_archive_set_unpack_limits(TarArchive* archive, uint64_t max_bytes, uint32_t max_entries);

/** Entries whose names would leave `destination` (a ".." component) or whose full name does not fit the header
 * are skipped with a warning. */
bool tar_archive_unpack_to(TarArchive* archive, const char* destination, TarArchiveNameConverter converter);

bool tar_archive_add_file(TarArchive* archive, const char* fs_file_path, const char* archive_fname, int32_t file_size);
/** `path_prefix` "" puts the folder's content at the archive root. */
bool tar_archive_add_dir(TarArchive* archive, const char* fs_full_path, const char* path_prefix);
bool tar_archive_dir_add_element(TarArchive* archive, const char* dirpath);
bool tar_archive_file_add_header(TarArchive* archive, const char* path, int32_t data_len);
/** True only when the whole block was written. */
bool tar_archive_file_add_data_block(TarArchive* archive, const uint8_t* block, int32_t len);
bool tar_archive_file_finalize(TarArchive* archive);
/** A written archive must be finalised before it is freed. */
bool tar_archive_finalize(TarArchive* archive);

#ifdef __cplusplus
}
#endif
