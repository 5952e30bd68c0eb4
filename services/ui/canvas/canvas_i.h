#pragma once

// The canvas service's decisions, kept apart from its thread so each can be checked on its own.

#include "canvas.h"

#include <widget.h>

#include <core/api_lock.h>
#include <core/event_loop_timer.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CANVAS_MAX_ELEMENTS 100
#define CANVAS_DEFERRED_MS 1500
/** Largest width, height, radius or border of an element: far past both displays, and below the graphics
 * layer's coded sizes (content, percentages) that a larger number would read as. */
#define CANVAS_MAX_SIDE 4096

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

/** Values that would stop the GUI modules (an alignment, fill, countdown mode or pixel format out of range, raw
 * pixels that do not match their size, an image without a path) or be read as coded sizes (past CANVAS_MAX_SIDE,
 * negative) refuse the element instead. */
bool canvas_element_valid(const CanvasElement* element);

/** The offset that puts the element's anchor point of `align` on display pixel (x, y) of a `width` x `height`
 * area, for an element aligned with `align` in that area. */
void canvas_anchor_offset(Align align, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* out_x,
                          int32_t* out_y);

/** One shown element: its GUI module and its time limit. */
typedef struct CanvasWidget CanvasWidget;

typedef struct {
    CanvasSrv* canvas;
    char* id;
} CanvasTimeoutContext;

struct CanvasWidget {
    TekoEventLoopTimer* timeout_timer; /**< null without a time limit */
    CanvasTimeoutContext* timeout_context; /**< made with the first time limit */
    CanvasElementType type; /**< fixed when first shown */
    GuiDisplayId display; /**< fixed when first shown */
    int32_t z_index;
    void* module; /**< Image, AnimPlayer, Label, Countdown or RectangleWidget; null until first updated */
};

typedef struct {
    /** Makes the module in `root` on first use and applies `element`; a null element only returns the base. */
    Widget* (*update)(CanvasWidget* widget, Widget* root, const CanvasElement* element);
    void (*destroy)(CanvasWidget* widget);
} CanvasWidgetApi;

extern const CanvasWidgetApi canvas_widgets[CanvasElementTypeMax];

// A type of CanvasElementTypeMax or more, or one without a row, is fatal.
Widget* canvas_widget_update(CanvasWidget* widget, Widget* root, const CanvasElement* element);
void canvas_widget_delete(CanvasWidget* widget);
void canvas_widget_to_front(CanvasWidget* widget);

#define CANVAS_SRV_QUEUE_SIZE 8
#define CANVAS_SRV_QUEUE_ITEM_SIZE 52

typedef enum {
    CanvasSrvEventUpdate = 0,
    CanvasSrvEventClear = 1,
    CanvasSrvEventExit = 2,
    CanvasSrvEventBackPressed = 3,
    CanvasSrvEventGetAppId = 4,
    CanvasSrvEventReevaluatePriority = 5,
    CanvasSrvEventSetClearOnBack = 6,
} CanvasSrvEventType;

/** A message of the service queue; the parts of each type share room so one fits a queue item. */
typedef struct {
    uint8_t type; /**< CanvasSrvEventType */
    bool is_clear_on_back; /**< SetClearOnBack */
    uint32_t priority; /**< Update: the drawing's; ReevaluatePriority: the loader's */
    TekoApiLock lock; /**< set once the message is handled, or null */
    union {
        struct {
            char* app_id; /**< owned */
            CanvasElementsArray_t* elements; /**< owned */
            CanvasDrawCallback callback;
            void* callback_ctx;
        } update;
        struct {
            char* app_id; /**< owned, or null for no owner check */
            char** element_ids; /**< owned, null-terminated, or null for all */
            CanvasResult* result;
        } clear;
        TekoString* string; /**< GetAppId */
    };
} CanvasSrvQueueEvent;

#ifdef __cplusplus
}
#endif
