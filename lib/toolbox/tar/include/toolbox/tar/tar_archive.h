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
/** Called after an entry was written whole (a file) or made (a folder). */
typedef void (*TarArchiveEntryDone)(const char* entry_name, bool is_directory, void* context);
/** Polled between entries and between chunks of a file; true stops the unpack (which then fails). */
typedef bool (*TarArchiveStopCheck)(void* context);

/** What one unpack may write at most, unless set otherwise; never more than the destination's free space less
 * 1 MiB. */
#define TAR_ARCHIVE_DEFAULT_MAX_BYTES (256ull * 1024 * 1024)
#define TAR_ARCHIVE_DEFAULT_MAX_ENTRIES 4096u
/** Rewrites a file entry's name in place before extraction. */
typedef void (*TarArchiveNameConverter)(TekoString* name);

TarArchive* tar_archive_alloc(Storage* storage);
void tar_archive_free(TarArchive* archive);
bool tar_archive_open(TarArchive* archive, const char* path, TarOpenMode mode);
void tar_archive_set_file_callback(TarArchive* archive, tar_unpack_file_cb callback, void* context);
void tar_archive_set_entry_done_callback(TarArchive* archive, TarArchiveEntryDone callback, void* context);
void tar_archive_set_stop_check(TarArchive* archive, TarArchiveStopCheck check, void* context);
/** Bounds of one unpack: the bytes of the files it writes and the count of its entries (every header, skipped
 * ones too); 0 leaves a bound off. Until set they are TAR_ARCHIVE_DEFAULT_MAX_BYTES and
 * TAR_ARCHIVE_DEFAULT_MAX_ENTRIES, and the destination's free space less 1 MiB bounds the bytes always. The
 * unpack fails at the first entry that would cross one, before writing it. */
void tar_archive_set_unpack_limits(TarArchive* archive, uint64_t max_bytes, uint32_t max_entries);

/** Entries whose names would leave `destination` (a ".." component) or whose full name does not fit the header
 * are skipped with a warning. A damaged archive (a size that reaches past its end, a bad checksum), a limit
 * reached or a stop asked for ends it at once with false; what was written stays. */
bool tar_archive_unpack_to(TarArchive* archive, const char* destination, TarArchiveNameConverter converter);
/** The last unpack ended because the stop check asked for it. */
bool tar_archive_was_stopped(const TarArchive* archive);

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
