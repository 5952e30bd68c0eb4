#pragma once

// What the HTTP(S) client and the URL-to-file downloader share: the outcome of a run and its progress.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    FetchStatusOk = 0,
    FetchStatusError = 1,
    FetchStatusAborted = 2,
} FetchStatus;

typedef struct {
    size_t total_download_size; /**< the announced body length; only with has_total_download_size */
    size_t received_download_size;
    uint32_t speed_bytes_per_sec;
    bool has_total_download_size;
} FetchProgress;

#ifdef __cplusplus
}
#endif
