#pragma once

// A container sized to its content that lays its children out in a row or a column once a flow is set.

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlexBox FlexBox;

typedef enum {
    FlexBoxFlowRow = 0,
    FlexBoxFlowColumn = 1,
    FlexBoxFlowMax = 2,
} FlexBoxFlow;

typedef enum {
    FlexBoxAlignStart = 0,
    FlexBoxAlignEnd = 1,
    FlexBoxAlignCenter = 2,
    FlexBoxAlignMax = 3,
} FlexBoxAlign;

FlexBox* flex_box_alloc(Widget* parent);
void flex_box_free(FlexBox* box);
Widget* flex_box_get_base(FlexBox* box);
/** Makes the box a flex container. */
void flex_box_set_flow(FlexBox* box, FlexBoxFlow flow);
/** Fatal before a flow is set. */
void flex_box_set_align(FlexBox* box, FlexBoxAlign main, FlexBoxAlign cross);
/** The gap along the flow; fatal before a flow is set. */
void flex_box_set_spacing(FlexBox* box, int32_t spacing);

extern const lv_obj_class_t flex_box_lvgl_class;

#ifdef __cplusplus
}
#endif
