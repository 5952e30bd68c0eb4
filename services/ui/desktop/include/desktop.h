#pragma once

// The desktop decides which app runs: the default app of the mode switch's position, the start-up app first,
// and the apps' own requests to hand over to another one.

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

/** While pinned, switch moves are ignored; unpinning does not replay them. Any thread. */
void desktop_pin_current_app(Desktop* desktop, bool pin);

#ifdef __cplusplus
}
#endif
