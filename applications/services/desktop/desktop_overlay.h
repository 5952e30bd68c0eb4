#pragma once

// The cover over a change of app: the fade to black before the stop, the wipe after the start.

#include <stdbool.h>

typedef enum {
    DesktopOverlayTransitionTypeUp = 0,
    DesktopOverlayTransitionTypeDown = 1,
    DesktopOverlayTransitionTypeNone = 2,
    DesktopOverlayTransitionTypesCount = 3,
} DesktopOverlayTransitionType;

typedef struct DesktopOverlay DesktopOverlay;

DesktopOverlay* desktop_overlay_alloc(void);
void desktop_overlay_show(DesktopOverlay* overlay, DesktopOverlayTransitionType type);
void desktop_overlay_hide(DesktopOverlay* overlay, DesktopOverlayTransitionType type);
bool desktop_overlay_show_requested(const DesktopOverlay* overlay);
