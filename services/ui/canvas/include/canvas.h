#pragma once

// The canvas service "Canvas": elements drawn from outside the device (texts, images, animations, countdowns,
// rectangles, raw pixels) over whatever app runs, on both displays. The record "CANVAS" is its only way in.

#include <anim_file/anim_file.h>
#include <countdown.h>
#include <gui.h>
#include <image.h>
#include <widget.h>

#include <core/teko_string.h>
#include <toolbox/color.h>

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

/** Runs once, on the canvas thread: hand the result on and return. */
typedef void (*CanvasDrawCallback)(CanvasResult result, void* context);

/** One element to show. Every pointer in it is owned by the element and freed by canvas_element_clear; the
 * setters below make those copies. The enumerations are held as bytes: values from outside may be out of range,
 * and the service refuses them. */
typedef struct {
    char* id; /**< unique per drawing app: a known id updates that element */
    uint32_t timeout; /**< seconds from this drawing, 0 for none */
    int64_t display_until; /**< Unix seconds, 0 or negative for none; never together with `timeout` */
    int16_t x, y; /**< display position of the anchor point */
    uint8_t display; /**< GuiDisplayId */
    uint8_t align; /**< Align: which point of the element is its anchor */
    uint8_t type; /**< CanvasElementType */
    int32_t z_index; /**< higher is drawn on top */
    union {
        struct {
            TekoString* file_path;
            uint8_t opacity;
        } image;
        struct {
            TekoString* file_path;
            TekoString* section;
            uint8_t flags; /**< AnimFilePlayFlag bits */
            uint8_t opacity;
        } anim_player;
        struct {
            char* text_str;
            char* font_path; /**< null keeps the label's font */
            Color color;
            int32_t width; /**< 0 fits the text */
            uint32_t scroll_rate_cpm; /**< 0: no scrolling, the text is cut */
            uint32_t scroll_start_delay;
            uint32_t scroll_repeat_delay;
        } text;
        struct {
            int64_t timestamp;
            Color color;
            uint8_t direction; /**< CountdownDirection */
            uint8_t hours; /**< CountdownShowHour */
        } countdown;
        struct {
            int32_t width, height, radius, border_width;
            uint8_t fill; /**< RectangleFill */
            Color fill_color[2]; /**< solid: the first; gradients: start and end */
            Color border_color;
        } rectangle;
        struct {
            uint8_t* data;
            size_t data_size;
            int32_t width, height;
            uint8_t format; /**< ImageColorFormat */
            uint8_t opacity;
        } raw_image;
    };
} CanvasElement;

/** An empty element of `type` (owns nothing yet). */
void canvas_element_init(CanvasElement* element, CanvasElementType type);
/** `dst` (uninitialised) becomes a deep copy of `src`. */
void canvas_element_clone(CanvasElement* dst, const CanvasElement* src);
/** Frees what the element owns and leaves it empty. */
void canvas_element_clear(CanvasElement* element);
void canvas_element_set_id(CanvasElement* element, const char* id);
/** Image and animation elements only (fatal otherwise). */
void canvas_element_set_file_path(CanvasElement* element, const char* file_path);
/** Animation elements only. */
void canvas_element_set_section(CanvasElement* element, const char* section);
/** Text elements only; a null font keeps the label's font. */
void canvas_element_set_text(CanvasElement* element, const char* text, const char* font_path);
/** Raw image elements only: copies `size` bytes. */
void canvas_element_set_raw_data(CanvasElement* element, const void* data, size_t size);

/** A growable array of elements that owns them. */
typedef struct {
    CanvasElement* items;
    size_t size;
    size_t capacity;
} CanvasElementsArray_t;

void canvas_elements_array_init(CanvasElementsArray_t* array);
/** `dst` (uninitialised) becomes a deep copy of `src`. */
void canvas_elements_array_init_set(CanvasElementsArray_t* dst, const CanvasElementsArray_t* src);
/** Frees every element and the storage. */
void canvas_elements_array_clear(CanvasElementsArray_t* array);
/** Appends an element of `type` made by canvas_element_init; valid until the next append. */
CanvasElement* canvas_elements_array_push_new(CanvasElementsArray_t* array, CanvasElementType type);
size_t canvas_elements_array_size(const CanvasElementsArray_t* array);
CanvasElement* canvas_elements_array_get(const CanvasElementsArray_t* array, size_t index);

typedef struct CanvasSrv CanvasSrv;

/** The service body of the table row "Canvas". */
int32_t canvas_service_start(void* context);

/** Copies the name and the elements and returns at once; `callback` gets the result on the canvas thread, at once
 * after the drawing or, for a drawing refused for its priority, once it is drawn or after 1500 ms at most
 * (LowPriority; a newer refused drawing ends the waiting one at once). Null `app_id` or `callback` is fatal. */
void canvas_show_elements_async(CanvasSrv* canvas, const char* app_id, size_t priority,
                                const CanvasElementsArray_t* elements, CanvasDrawCallback callback, void* callback_ctx);
/** Waits for the canvas. `element_ids` is null-terminated, or null for every element; a null `app_id` skips the
 * owner check. Deleting everything while nothing is shown is Ok. */
CanvasResult canvas_delete_elements(CanvasSrv* canvas, const char* app_id, const char** element_ids);
/** Whether a short Back clears every element (true at start). */
void canvas_set_clear_on_back(CanvasSrv* canvas, bool clear_on_back);
/** Waits for the canvas: the app whose drawing is or was last on screen, or empty. */
void canvas_get_app_id(CanvasSrv* canvas, TekoString* app_id);

#ifdef __cplusplus
}
#endif
