#pragma once

// SnapImage: a copy of the display's current frame, taken on request, with a box blur and a dim applied in
// this order (each off at strength 0). It covers exactly one frame of the display it is on; it is freed with its
// parent.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SnapImage SnapImage;

typedef enum {
    SnapImageEffectBlur = 0, /**< strength / 127 passes of a 3 x 3 box blur */
    SnapImageEffectDim = 1, /**< towards black; 255 gives black */
    SnapImageEffectMax = 2,
} SnapImageEffect;

SnapImage* snap_image_alloc(Widget* parent);
/** Kept for the next capture. */
void snap_image_set_effect(SnapImage* snap, SnapImageEffect effect, uint8_t strength);
/** Copies the display's frame as it stands and applies the effects; the effects need an RGB888 display. */
void snap_image_capture_display(SnapImage* snap);

#ifdef __cplusplus
}
#endif
