#pragma once

// A URL downloaded to a file on a thread of its own ("FetchLoader"). A failed or stopped download, and one the
// server answers with a status outside 2xx, leaves no file.

#include "fetch_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FetchLoader FetchLoader;

typedef void (*FetchLoaderProgressCallback)(const FetchProgress* progress, void* context);
/** A state text ("Connecting to server...", or an error) on the download thread. */
typedef void (*FetchLoaderStateCallback)(const char* state, void* context);
/** After the download thread ended, on the thread that collects finished threads: hand the result on only. */
typedef void (*FetchLoaderDoneCallback)(FetchStatus status, void* context);

FetchLoader* fetch_loader_alloc(void);
void fetch_loader_free(FetchLoader* loader);

void fetch_loader_set_callback_context(FetchLoader* loader, void* context);
void fetch_loader_set_progress_callback(FetchLoader* loader, FetchLoaderProgressCallback callback);
void fetch_loader_set_state_callback(FetchLoader* loader, FetchLoaderStateCallback callback);
void fetch_loader_set_done_callback(FetchLoader* loader, FetchLoaderDoneCallback callback);

/** Starts the download of `url` into `path` (made anew, with its folders) and returns at once. */
void fetch_loader_start(FetchLoader* loader, const char* url, const char* path);
/** From any thread. */
void fetch_loader_stop(FetchLoader* loader);

#ifdef __cplusplus
}
#endif
