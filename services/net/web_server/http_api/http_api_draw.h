#pragma once

// The body of POST "display/draw": the drawing's owner, priority, status-light colour and its elements, read
// into canvas elements. No graphics call is made here: image sizes and display sizes come from the caller.

#include <canvas.h>
#include <mg_http.h>

#include <core/teko_string.h>
#include <toolbox/color.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HTTP_DRAW_MAX_ELEMENTS 100u
#define HTTP_DRAW_DEFAULT_PRIORITY 50u
#define HTTP_DRAW_USER_ASSETS "/ext/user_assets"

typedef struct {
    /** The size of a decodable image file; false when it does not decode. */
    bool (*image_info)(void* context, const char* path, uint32_t* width, uint32_t* height);
    void* context;
    /** Width and height of each display, by GuiDisplayId. */
    uint32_t display_width[2];
    uint32_t display_height[2];
} HttpDrawEnv;

typedef struct {
    char* application_name;
    uint32_t priority;
    bool has_led_color;
    Color led_color;
    CanvasElementsArray_t elements;
} HttpDrawRequest;

/** Zeroes the request; it then owns nothing. */
void http_draw_request_init(HttpDrawRequest* request);
/** Frees what the request owns and leaves it as after init. */
void http_draw_request_clear(HttpDrawRequest* request);

/** The body into `request` (initialised); false with the reply text in `error` and nothing kept. */
bool http_draw_parse(struct mg_str body, const HttpDrawEnv* env, HttpDrawRequest* request, TekoString* error);

/** The reply of a finished drawing: its status and text (null for Ok). */
int http_draw_result_status(CanvasResult result, const char** message);

#ifdef __cplusplus
}
#endif
