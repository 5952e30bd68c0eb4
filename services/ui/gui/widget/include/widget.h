#pragma once

// Widgets: graphics-layer objects of the class "widget" or one derived from it. A module's pointer, its Widget*
// and its lv_obj_t* are one address. Every call runs on the GUI thread or under the GUI lock; a null Widget* is
// fatal.

#include <input.h>
#include <lvgl.h>
#include <toolbox/color.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Widget Widget;

/** The graphics layer's alignment numbering. */
typedef enum {
    AlignDefault = 0,
    AlignTopLeft = 1,
    AlignTopMid = 2,
    AlignTopRight = 3,
    AlignBottomLeft = 4,
    AlignBottomMid = 5,
    AlignBottomRight = 6,
    AlignLeftMid = 7,
    AlignRightMid = 8,
    AlignCenter = 9,
    AlignMax = 10,
} Align;

typedef enum {
    AlignBitmaskLeft = 1,
    AlignBitmaskHorCenter = 2,
    AlignBitmaskRight = 4,
    AlignBitmaskTop = 8,
    AlignBitmaskVerCenter = 16,
    AlignBitmaskBottom = 32,
} AlignBitmask;

/** The graphics layer's blend-mode numbering. */
typedef enum {
    WidgetBlendModeNormal = 0,
    WidgetBlendModeAdditive = 1,
    WidgetBlendModeSubtractive = 2,
    WidgetBlendModeMultiply = 3,
    WidgetBlendModeDifference = 4,
    WidgetBlendModesCount = 5,
} WidgetBlendMode;

/** A plain widget under `parent` (fatal when null), styled for its display. */
Widget* widget_alloc(Widget* parent);
/** Deletes the widget and its children. */
void widget_free(Widget* widget);

void widget_set_visible(Widget* widget, bool visible);
bool widget_is_visible(const Widget* widget);
/** The parent's flex layout skips an ignoring widget. */
void widget_set_ignore_layout(Widget* widget, bool ignore);
void widget_set_width(Widget* widget, int32_t width);
void widget_set_height(Widget* widget, int32_t height);
int32_t widget_get_width(const Widget* widget);
int32_t widget_get_height(const Widget* widget);
void widget_set_size(Widget* widget, int32_t width, int32_t height);
void widget_set_max_size(Widget* widget, int32_t max_width, int32_t max_height);
int32_t widget_get_max_width(const Widget* widget);
int32_t widget_get_max_height(const Widget* widget);
void widget_set_size_content(Widget* widget);
void widget_set_width_content(Widget* widget);
void widget_set_height_content(Widget* widget);
/** Relative to the alignment point. */
void widget_set_pos_x(Widget* widget, int32_t x);
void widget_set_pos_y(Widget* widget, int32_t y);
void widget_set_pos(Widget* widget, int32_t x, int32_t y);
/** Above AlignCenter is fatal. */
void widget_set_align(Widget* widget, Align align);
/** Drawn on top of its siblings. */
void widget_move_to_foreground(Widget* widget);
void widget_move_to_background(Widget* widget);
/** Stops a running fade and leaves the scrollbar transparent until the next scroll. */
void widget_set_scrollbar_enabled(Widget* widget, bool enabled);
/** Colour from r, g, b; background opacity from a. */
void widget_set_background_color(Widget* widget, Color color);
void widget_set_opacity(Widget* widget, uint8_t opacity);
void widget_set_padding(Widget* widget, int32_t left, int32_t right, int32_t top, int32_t bottom);
void widget_set_margin(Widget* widget, int32_t left, int32_t right, int32_t top, int32_t bottom);
/** WidgetBlendModesCount or more is fatal. */
void widget_set_blend_mode(Widget* widget, WidgetBlendMode mode);
void widget_set_context(Widget* widget, void* context);
void* widget_get_context(const Widget* widget);

/** Offers a key event to the widget, then its widget children; true when consumed. */
bool widget_input(Widget* widget, const InputEvent* event);
/** Applies the style callback of the nearest class strictly above `class_p` (from the object's own class when
 * null) that has one for the widget's display. */
void widget_style(const lv_obj_class_t* class_p, Widget* widget);

/** Above AlignCenter is fatal. */
AlignBitmask widget_align_to_bitmask(Align align);

#ifdef __cplusplus
}
#endif
