#include "desktop_overlay.h"

#include <core/check.h>

struct DesktopOverlay {
    bool show_requested;
};

DesktopOverlay* desktop_overlay_alloc(void) {
    return new DesktopOverlay{false};
}

void desktop_overlay_show(DesktopOverlay* overlay, DesktopOverlayTransitionType type) {
    teko_check(overlay != nullptr && type < DesktopOverlayTransitionTypesCount);
    overlay->show_requested = true;
}

void desktop_overlay_hide(DesktopOverlay* overlay, DesktopOverlayTransitionType type) {
    teko_check(overlay != nullptr && type < DesktopOverlayTransitionTypesCount);
    overlay->show_requested = false;
}

bool desktop_overlay_show_requested(const DesktopOverlay* overlay) {
    return overlay->show_requested;
}
