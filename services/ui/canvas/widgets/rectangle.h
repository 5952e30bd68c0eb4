#pragma once

// RectangleWidget: a plain box of its own size with a solid or gradient fill, rounded corners and a border.

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RectangleWidgetBackgroundNone = 0,
    RectangleWidgetBackgroundSolid = 1,
    RectangleWidgetBackgroundGradientH = 2,
    RectangleWidgetBackgroundGradientV = 3,
} RectangleWidgetBackgroundType;

typedef struct RectangleWidget RectangleWidget;

RectangleWidget* rectangle_widget_alloc(Widget* parent);
void rectangle_widget_free(RectangleWidget* rect);
Widget* rectangle_widget_get_base(RectangleWidget* rect);
void rectangle_widget_set_size(RectangleWidget* rect, int32_t width, int32_t height, int32_t radius);
/** `first` is the solid colour or the gradient's start, `second` its end; each with its own alpha. A type of 4 or
 * more is fatal. */
void rectangle_widget_set_background(RectangleWidget* rect, RectangleWidgetBackgroundType type, Color first,
                                     Color second);
void rectangle_widget_set_border(RectangleWidget* rect, int32_t width, Color color);

#ifdef __cplusplus
}
#endif
