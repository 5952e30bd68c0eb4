#pragma once

// The canvas service's decisions, kept apart from its thread so each can be checked on its own.

#include "canvas.h"

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CANVAS_MAX_ELEMENTS 100
#define CANVAS_DEFERRED_MS 1500

/** What is on screen when a drawing arrives; `screen_priority` counts only while `open`. */
typedef struct {
    bool open;
    bool same_app; /**< open and the drawing's app is the one on screen */
    size_t loader_priority;
    size_t screen_priority;
} CanvasPriorityState;

/** An app may redraw its own screen at the same priority; another needs a strictly higher one; no one draws
 * under the running app. */
bool canvas_draw_rejected(const CanvasPriorityState* state, size_t priority);

typedef enum {
    CanvasTimeLimitNone = 0, /**< the element stays */
    CanvasTimeLimitExpired = 1, /**< nothing to show */
    CanvasTimeLimitTimer = 2,
} CanvasTimeLimitKind;

typedef struct {
    CanvasTimeLimitKind kind;
    uint32_t ms; /**< with Timer; capped at the largest 32-bit value, never wrapped */
} CanvasTimeLimit;

/** `timeout` in seconds, or `display_until` against `now` (Unix seconds); both set is fatal. */
CanvasTimeLimit canvas_time_limit(uint32_t timeout, int64_t display_until, int64_t now);

/** An element of `count` shown ones may be stored: known ids always, a new one only below the limit. */
bool canvas_element_admitted(size_t count, bool known);

/** The offset that puts the element's anchor point of `align` on display pixel (x, y) of a `width` x `height`
 * area, for an element aligned with `align` in that area. */
void canvas_anchor_offset(Align align, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* out_x,
                          int32_t* out_y);

#ifdef __cplusplus
}
#endif
