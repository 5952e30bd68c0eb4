#pragma once

// The storage service apart from its table row, for boards that run it on a thread of their own and end it again
// (tests, fuzzing). The row's body is storage_app_alloc, the record, then storage_app_serve_one for ever.

#include <storage.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The service built on the caller's thread: both partitions bound and mounted; no record is made. */
Storage* storage_app_alloc(void);
/** Waits for the next request (while the service is shut down, until it opens again) and serves it. */
void storage_app_serve_one(Storage* app);
/** Opens the service and hands it a request that does nothing, so that a storage_app_serve_one returns. */
void storage_app_wake(Storage* app);
/** Releases a service whose thread no longer runs: open files are closed, the drives unbound. */
void storage_app_free(Storage* app);

#ifdef __cplusplus
}
#endif
