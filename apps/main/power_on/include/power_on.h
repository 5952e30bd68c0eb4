#pragma once

// "Power On" (application id "power_on"): the app the desktop starts first after boot. It shows "Starting..." when
// the hand-over to the switch's app takes longer than half a second, and on a device's first boot a welcome
// animation until a key is pressed, after which the marker file keeps it from coming again. Without a key for
// 15 minutes from its start the device powers off (not while USB is connected).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Marks the welcome screen as acknowledged: empty, its existence is what counts. */
#define POWER_ON_MARKER_PATH "/data/done.txt"
#define POWER_ON_SHUTDOWN_MS 900000u

/** The app's body; the argument is ignored. */
int32_t power_on_app(void* argument);

#ifdef __cplusplus
}
#endif
