#pragma once

// The system's one HTTP(S) client: one request at a time, run to its end on the calling thread with an event
// manager of its own. The response head and the body go to callbacks as they arrive (the body as received: no
// transfer coding is decoded, no redirect followed, the status is the caller's to judge); nothing is buffered
// whole. A run ends when the server closes, the announced length has arrived, 5000 ms pass without a body
// read, or fetch_stop is called from any thread.

#include "fetch_common.h"

#include <mongoose_tls.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FETCH_MAX_HEADERS 12

typedef struct {
    const char* data[FETCH_MAX_HEADERS]; /**< whole header lines ("Name: value") without the line end */
    uint32_t count;
} FetchRequestHeaders;

typedef struct {
    const uint8_t* data;
    uint32_t length;
} FetchRequestBody;

typedef struct {
    const char* url; /**< absolute; https:// runs over TLS */
    const char* method; /**< null: "GET" */
    FetchRequestHeaders headers;
    FetchRequestBody body;
    TlsConfig tls_config; /**< all zero: no client certificate, the server verified */
} FetchRequest;

typedef void (*FetchRxDataCallback)(const uint8_t* data, size_t length, void* context);
/** The raw response head: status line, header lines and the blank line, as received. */
typedef void (*FetchHeaderCallback)(const uint8_t* data, size_t length, void* context);
typedef void (*FetchProgressCallback)(const FetchProgress* progress, void* context);
typedef void (*FetchErrorCallback)(const char* message, void* context);

typedef struct Fetch Fetch;

Fetch* fetch_alloc(void);
/** The client must not be running. */
void fetch_free(Fetch* fetch);

void fetch_set_callback_context(Fetch* fetch, void* context);
void fetch_set_rx_data_callback(Fetch* fetch, FetchRxDataCallback callback);
void fetch_set_header_callback(Fetch* fetch, FetchHeaderCallback callback);
void fetch_set_error_callback(Fetch* fetch, FetchErrorCallback callback);
void fetch_set_progress_callback(Fetch* fetch, FetchProgressCallback callback);

/** Runs the request on this thread. Error when any error was reported (a method or header line with CR or LF,
 * more than FETCH_MAX_HEADERS lines, connection, TLS, inactivity, a short body), else Aborted after a stop,
 * else Ok. A stop requested before the call returns Aborted at once and stays set. */
FetchStatus fetch_run(Fetch* fetch, const FetchRequest* request);
/** From any thread: the run ends within one poll. */
void fetch_stop(Fetch* fetch);

#ifdef __cplusplus
}
#endif
