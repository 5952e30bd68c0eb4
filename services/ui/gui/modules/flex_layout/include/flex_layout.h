#pragma once

// A container as large as its parent that lays its children out in a row or a column; a child created in it
// stretches across it (full height in a row, full width in a column).

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlexLayout FlexLayout;

typedef enum {
    FlexLayoutTypeRow = 0,
    FlexLayoutTypeColumn = 1,
    FlexLayoutTypeMax = 2,
} FlexLayoutType;

/** The graphics layer's flex placements, one to one. Cross placement takes only the first three. */
typedef enum {
    FlexLayoutAlignStart = 0,
    FlexLayoutAlignEnd = 1,
    FlexLayoutAlignCenter = 2,
    FlexLayoutAlignSpaceEvenly = 3,
    FlexLayoutAlignSpaceAround = 4,
    FlexLayoutAlignSpaceBetween = 5,
    FlexLayoutAlignMax = 6,
} FlexLayoutAlign;

FlexLayout* flex_layout_alloc(Widget* parent, FlexLayoutType type);
void flex_layout_free(FlexLayout* layout);
Widget* flex_layout_get_base(FlexLayout* layout);
/** The gap between children along the layout's direction. */
void flex_layout_set_spacing(FlexLayout* layout, int32_t spacing);
/** Any value outside the enumeration, or a cross placement past centre, is fatal. */
void flex_layout_set_align(FlexLayout* layout, FlexLayoutAlign main, FlexLayoutAlign cross,
                           FlexLayoutAlign track_cross);
/** Only for a direct child of the layout; another widget is left alone. */
void flex_layout_set_child_widget_grow(FlexLayout* layout, Widget* child, uint8_t grow);

extern const lv_obj_class_t flex_layout_lvgl_class;

#ifdef __cplusplus
}
#endif
