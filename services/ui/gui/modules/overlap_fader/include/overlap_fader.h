#pragma once

// A black gradient strip placed against one side of a target widget: opaque at the edge that touches it,
// transparent at its far edge; it follows the target once the target's container has laid it out. Floating, so
// the parent's layout and scrolling leave it alone. Freed with its parent (GUI lock held).

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OverlapFader OverlapFader;

typedef enum {
    OverlapFaderSideLeft = 0,
    OverlapFaderSideRight = 1,
    OverlapFaderSideTop = 2,
    OverlapFaderSideBottom = 3,
    OverlapFaderSidesCount = 4,
} OverlapFaderSide;

OverlapFader* overlap_fader_alloc(Widget* parent);
Widget* overlap_fader_get_base(OverlapFader* fader);
/** `target` must not be null; an earlier placement's wait for a layout is dropped. */
void overlap_fader_align_to(OverlapFader* fader, Widget* target, OverlapFaderSide side);

#ifdef __cplusplus
}
#endif
