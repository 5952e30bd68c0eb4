#pragma once

// A write-only scratch file that makes its folder on demand and is removed explicitly.

#include <storage.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TempFile TempFile;

TempFile* temp_file_alloc(Storage* storage);
/** Closes the file if open; the file stays in storage. */
void temp_file_free(TempFile* temp_file);
/** Creates (or truncates) path and its missing folders; a file in use elsewhere fails at once. */
bool temp_file_create(TempFile* temp_file, const char* path);
/** Closes the file and keeps it; true also when none is open. */
bool temp_file_close(TempFile* temp_file);
/** True only when all len bytes were written. */
bool temp_file_write(TempFile* temp_file, const void* data, size_t len);
/** Closes and removes the file; true also when none was created or it is gone. */
bool temp_file_remove(TempFile* temp_file);

#ifdef __cplusplus
}
#endif
