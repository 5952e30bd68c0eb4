#pragma once

// The cover over a change of app on the front display's System layer: the fade to black before the stop, the
// wipe of the mask animation after the start. Calls take the GUI lock themselves.

#include <gui.h>

#include <stdbool.h>

typedef enum {
    DesktopOverlayTransitionTypeUp = 0,
    DesktopOverlayTransitionTypeDown = 1,
    DesktopOverlayTransitionTypeNone = 2,
    DesktopOverlayTransitionTypesCount = 3,
} DesktopOverlayTransitionType;

typedef struct DesktopOverlay DesktopOverlay;

DesktopOverlay* desktop_overlay_alloc(Gui* gui);
/** Up and Down fade to black over 100 ms; None only marks the cover as up. */
void desktop_overlay_show(DesktopOverlay* overlay, DesktopOverlayTransitionType type);
/** Up wipes from right to left, Down from left to right; None just takes the cover away. */
void desktop_overlay_hide(DesktopOverlay* overlay, DesktopOverlayTransitionType type);
bool desktop_overlay_show_requested(const DesktopOverlay* overlay);
