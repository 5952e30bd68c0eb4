#pragma once

// PauseOverlay: "PAUSED" with a blinking sign over a blurred, dimmed still of the front display. Starts hidden.
// Calls need the GUI lock.

#include <widget.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PauseOverlay PauseOverlay;

PauseOverlay* pause_overlay_alloc(Widget* parent);
void pause_overlay_free(PauseOverlay* overlay);
Widget* pause_overlay_get_base(PauseOverlay* overlay);
/** True takes the still and shows the overlay at once; false fades it out. */
void pause_overlay_show(PauseOverlay* overlay, bool show);

#ifdef __cplusplus
}
#endif
