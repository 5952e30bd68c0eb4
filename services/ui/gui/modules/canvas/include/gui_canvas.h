#pragma once

// Canvas: a widget with its own RGB888 pixel buffer to draw on: pixels and lines straight into the buffer (one
// invalidation at the end of a drawing section), rectangles through the graphics layer between
// canvas_draw_begin and canvas_draw_end. Drawing never reaches outside the buffer.

#include <widget.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Canvas Canvas;

/** A width or height below 1 is fatal. */
Canvas* canvas_alloc(Widget* parent, int32_t width, int32_t height);
void canvas_free(Canvas* canvas);
Widget* canvas_get_base(Canvas* canvas);
/** Opens a drawing section; sections nest, the outermost end shows what was drawn. */
void canvas_draw_begin(Canvas* canvas);
/** An end without a begin is fatal. */
void canvas_draw_end(Canvas* canvas);
/** Clears the whole buffer to black, wherever the canvas is placed. */
void canvas_clear(Canvas* canvas);
void canvas_set_fill_color(Canvas* canvas, Color color);
void canvas_set_line_color(Canvas* canvas, Color color);
/** The border width of rectangles. */
void canvas_set_line_width(Canvas* canvas, int32_t width);
/** Every pixel in the fill colour (alpha is not used). */
void canvas_fill(Canvas* canvas);
/** One pixel in `color`; outside the canvas nothing happens. */
void canvas_draw_pixel(Canvas* canvas, int32_t x, int32_t y, Color color);
/** A one-pixel line in the line colour, both ends included, cut to the canvas before it is walked. */
void canvas_draw_line(Canvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/** From (x, y) to (x + width - 1, y + height - 1): a border in the line colour and width, filled inside in the
 * fill colour when `fill`. Only inside a drawing section (fatal otherwise). */
void canvas_draw_rect(Canvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height, bool fill);

#ifdef __cplusplus
}
#endif
