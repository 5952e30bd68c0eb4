#pragma once

// The most recent log output of both processors, kept in memory (16384 bytes each) and written to a file on
// demand: the device's own log and the co-processor's, which arrives on USART2 at 230400 baud. A dump holds
// the device information, then each log trimmed to whole lines.

#include <containers/pipe.h>
#include <core/teko_string.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_LOG_STORAGE "log_storage"
#define LOG_STORAGE_DEFAULT_PATH "/ext/log.txt"
#define LOG_STORAGE_BUFFER_SIZE 16384u
#define LOG_STORAGE_REMOTE_BAUD 230400u

typedef struct LogStorage LogStorage;

/** Service body "LogStorageSrv"; never returns. */
int32_t log_storage_srv(void* context);

/** Writes the dump to `path` (null: "/ext/log.txt"); true when every part was written. */
bool log_storage_dump(LogStorage* log_storage, const char* path);
/** Nested: the first suspend gives USART2 back, the matching last resume takes it again; a resume without a
 * pending suspend does nothing. */
void log_storage_suspend_remote(LogStorage* log_storage);
void log_storage_resume_remote(LogStorage* log_storage);

/** The command `log_dump [-h] [path]`. */
void log_storage_cli_command_entry(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
