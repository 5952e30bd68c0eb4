#pragma once

// The canvas service "Canvas": elements drawn from outside the device (texts, images, animations, countdowns,
// rectangles, raw pixels) over whatever app runs, on both displays. The record "CANVAS" is its only way in.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_CANVAS "CANVAS"

typedef enum {
    CanvasElementTypeImage = 0,
    CanvasElementTypeAnimPlayer = 1,
    CanvasElementTypeText = 2,
    CanvasElementTypeCountdown = 3,
    CanvasElementTypeRectangle = 4,
    CanvasElementTypeRawImage = 5,
    CanvasElementTypeMax = 6,
} CanvasElementType;

typedef enum {
    CanvasResultOk = 0,
    CanvasResultBadParameters = 1,
    CanvasResultLowPriority = 2,
    CanvasResultEmptyScreen = 3,
    CanvasResultTooManyElements = 4,
    CanvasResultNonexistentElementId = 5,
    CanvasResultWrongAppId = 6,
    CanvasResultMax = 7,
} CanvasResult;

typedef enum {
    RectangleFillNone = 0,
    RectangleFillSolid = 1,
    RectangleFillGradientH = 2,
    RectangleFillGradientV = 3,
} RectangleFill;

typedef void (*CanvasDrawCallback)(CanvasResult result, void* context);

#ifdef __cplusplus
}
#endif
