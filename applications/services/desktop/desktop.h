#pragma once

// The desktop decides which app runs. Until the graphical desktop exists, a stand-in serves the record with
// the one call the command line needs: replacing the running app through the loader.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_DESKTOP "desktop"

typedef struct Desktop Desktop;

/** The service body of the table row "DesktopSrv". */
int32_t desktop_srv(void* context);

/** Queues a request to stop the running app and start `name` with `args` (copied; may be null). False, with a
 * Warn line, when three requests are already waiting. Any thread. */
bool desktop_replace_current_app(Desktop* desktop, const char* name, const char* args);

#ifdef __cplusplus
}
#endif
