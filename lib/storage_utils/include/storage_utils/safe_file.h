#pragma once

// A small file that a power cut must never leave empty or half written: it is written whole beside itself as
// "<path>.new" first, then in place, then the sibling goes. A reader takes the file when it is usable, else the
// sibling an interrupted write left (which then replaces the file), and removes the sibling either way.

#include <storage.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SAFE_FILE_SIBLING_SUFFIX ".new"

/** Decides whether a text read from the card is a usable document; `context` is the reader's. */
typedef bool (*SafeFileCheck)(const char* text, size_t size, void* context);

/** Writes `size` bytes of `data` as described above; true when both writes and closes succeeded. */
bool safe_file_write(Storage* storage, const char* path, const void* data, size_t size);

/** The text (NUL-terminated, on the heap, `*size` bytes) of `path` when `check` takes it, else of the sibling
 * when `check` takes that (logged at Warn as recovered, and written to `path`); null when neither is usable.
 * A file above `limit` bytes, or one that cannot be read whole, is not usable. */
char* safe_file_read(Storage* storage, const char* path, size_t limit, SafeFileCheck check, void* context,
                     size_t* size);

#ifdef __cplusplus
}
#endif
