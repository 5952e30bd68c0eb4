#pragma once

// The front LED display, each LED a 2 x 2 block, centred in a widget on the back display; redrawn at most every
// 40 ms and only after the front display has refreshed. Opens the record "gui" (GUI lock held).

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DisplayMirror DisplayMirror;

#define DISPLAY_MIRROR_REFRESH_MS 40u

DisplayMirror* display_mirror_alloc(Widget* parent);
void display_mirror_free(DisplayMirror* mirror);
Widget* display_mirror_get_base(DisplayMirror* mirror);

#ifdef __cplusplus
}
#endif
