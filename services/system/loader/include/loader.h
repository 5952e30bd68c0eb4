#pragma once

// The loader "LoaderSrv": runs at most one application of the generated tables at a time on a thread of its
// own, keeps deep sleep off while it runs, tracks its priority and reports all of it on its hub. The record
// "loader" is its only way in; every call but loader_get_pubsub waits for the loader (never call them from
// the loader's own thread, which is where hub subscribers run).

#include <core/pubsub.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_LOADER "loader"

typedef struct Loader Loader;

typedef enum {
    LoaderStatusOk = 0,
    LoaderStatusErrorAppStarted = 1,
    LoaderStatusErrorAppNotRunning = 2,
    LoaderStatusErrorUnknownApp = 3,
    LoaderStatusErrorNoSignalHandler = 4,
} LoaderStatusValue;
typedef uint8_t LoaderStatus;

typedef enum {
    LoaderEventTypeApplicationBeforeLoad = 0,
    LoaderEventTypeApplicationLoadFailed = 1, /**< for listeners; never published */
    LoaderEventTypeApplicationStopped = 2,
    LoaderEventTypePriorityChanged = 3,
} LoaderEventTypeValue;
typedef uint8_t LoaderEventType;

typedef struct {
    LoaderEventType type;
    uint32_t priority; /**< with PriorityChanged, else 0 */
} LoaderEvent;

/** The service body of the table row "LoaderSrv". */
int32_t loader_srv(void* context);

/** Starts the app whose name or application id is `name`; `args` (may be null) is copied for it, an empty one
 * gives the app none. `error_message` (may be null) receives "App started" or what went wrong. */
LoaderStatus loader_start(Loader* loader, const char* name, const char* args, TekoString* error_message);
/** True when a row of the application tables has this name or application id (what loader_start finds). Any
 * thread; no request is made. */
bool loader_has_application(const char* name);
/** Sends signal 0 to the running app; does not wait for it to end. */
LoaderStatus loader_stop(Loader* loader);
/** True when no app ran and the loader is now locked against starts. */
bool loader_lock(Loader* loader);
/** Only after a successful loader_lock. */
void loader_unlock(Loader* loader);
/** The running app's thread name; false when no app runs. */
bool loader_get_application_name(Loader* loader, TekoString* name);
/** False when no app runs, else what the app's signal handler answered. */
bool loader_send_signal(Loader* loader, uint32_t signal, void* arg);
/** Accepted only from a thread of the running app's application id. */
bool loader_set_priority(Loader* loader, size_t priority);
/** The running app's priority, 0 when none runs. */
size_t loader_get_priority(Loader* loader);
TekoPubSub* loader_get_pubsub(Loader* loader);

#ifdef __cplusplus
}
#endif
