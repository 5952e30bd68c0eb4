#pragma once

// The timer app "Vorn": its thread body and, while it runs, the record "vorn_app" through which the timer service
// configures it, brings up its timer screen or asks it to leave. The calls queue a message for the app thread;
// they never run on it.

#include <vorn_timer.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_VORN_APP "vorn_app"

typedef struct VornApp VornApp;

typedef enum : uint8_t {
    VornStatusOk = 0,
    /** The app left before it served the message. */
    VornStatusAborted = 1,
    /** The app's queue stayed full for the whole wait. */
    VornStatusTimeout = 2,
} VornStatus;

/** The thread body of the table row "Vorn": "timer" in the arguments starts without a screen, for the timer
 * service; "custom" uses the Custom preset. */
int32_t vorn_app(void* args);

/** Waits until the app has taken the configuration; a null config is fatal. */
VornStatus vorn_set_config(VornApp* app, const VornAppConfig* config);
/** Waits until the timer screen is shown (or already was). */
VornStatus vorn_show_timer(VornApp* app);
/** Does not wait for the app to act: Ok once queued, or Timeout. */
VornStatus vorn_request_exit(VornApp* app);

#ifdef __cplusplus
}
#endif
