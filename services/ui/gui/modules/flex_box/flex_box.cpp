/*
 * A thin widget over LVGL's flex layout that keeps no state of its own: the flow lives in the
 * object's styles and is read back from there. flex_box_set_flow has to come first, since
 * alignment and spacing check for a flex layout.
 */
#include "flex_box.h"

#include <widget_class.h>

#include <core/check.h>

struct FlexBox {
    Widget base;
};

namespace {

lv_obj_t* obj_of(FlexBox* box) {
    teko_check(box);
    return &box->base.obj;
}

// Setting a flow also switches the object's layout to flex, so this check tells whether
// flex_box_set_flow has run.
lv_obj_t* flex_obj_of(FlexBox* box) {
    lv_obj_t* obj = obj_of(box);
    teko_check(lv_obj_get_style_layout(obj, LV_PART_MAIN) == LV_LAYOUT_FLEX, "flex box without a flow");
    return obj;
}

// Indexed by FlexBoxAlign, so the order must follow that enumeration.
const lv_flex_align_t align_lut[FlexBoxAlignMax] = {LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER};

} // namespace

extern "C" {

const lv_obj_class_t flex_box_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-flex-box",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(FlexBox),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

FlexBox* flex_box_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&flex_box_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<FlexBox*>(obj);
}

void flex_box_free(FlexBox* box) {
    lv_obj_delete(obj_of(box));
}

Widget* flex_box_get_base(FlexBox* box) {
    teko_check(box);
    return &box->base;
}

void flex_box_set_flow(FlexBox* box, FlexBoxFlow flow) {
    // The unsigned cast turns a negative value into a huge one, so a single comparison covers both
    // ends.
    teko_check(uint32_t(flow) < FlexBoxFlowMax);
    lv_obj_set_flex_flow(obj_of(box), flow == FlexBoxFlowRow ? LV_FLEX_FLOW_ROW : LV_FLEX_FLOW_COLUMN);
}

void flex_box_set_align(FlexBox* box, FlexBoxAlign main, FlexBoxAlign cross) {
    teko_check(uint32_t(main) < FlexBoxAlignMax);
    teko_check(uint32_t(cross) < FlexBoxAlignMax);
    lv_obj_t* obj = flex_obj_of(box);
    lv_obj_set_style_flex_main_place(obj, align_lut[main], LV_PART_MAIN);
    lv_obj_set_style_flex_cross_place(obj, align_lut[cross], LV_PART_MAIN);
}

void flex_box_set_spacing(FlexBox* box, int32_t spacing) {
    lv_obj_t* obj = flex_obj_of(box);
    // A column's gap lies between rows, a row's between columns. The flow is read at this call, so
    // a spacing set earlier does not follow a later change of flow.
    if(lv_obj_get_style_flex_flow(obj, LV_PART_MAIN) & _LV_FLEX_COLUMN) {
        lv_obj_set_style_pad_row(obj, spacing, LV_PART_MAIN);
    } else {
        lv_obj_set_style_pad_column(obj, spacing, LV_PART_MAIN);
    }
}

} // extern "C"
