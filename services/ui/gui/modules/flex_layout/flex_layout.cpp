/*
 * A full-size flex container whose direction is fixed when it is allocated. The stored type steers
 * three things that must agree: the flow, the axis of the spacing and the side on which new
 * children are stretched. Stretching happens in the class's event handler as children are created,
 * so callers need not size them across the layout.
 */
#include "flex_layout.h"

#include <widget_class.h>

#include <core/check.h>

struct FlexLayout {
    Widget base;
    FlexLayoutType type;
};

namespace {

lv_obj_t* obj_of(FlexLayout* layout) {
    teko_check(layout);
    return &layout->base.obj;
}

// Indexed by FlexLayoutAlign: the order must match the enumeration.
const lv_flex_align_t align_lut[FlexLayoutAlignMax] = {
    LV_FLEX_ALIGN_START,        LV_FLEX_ALIGN_END,          LV_FLEX_ALIGN_CENTER,
    LV_FLEX_ALIGN_SPACE_EVENLY, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_BETWEEN,
};

void flex_event_callback(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    if(lv_event_get_code(e) != LV_EVENT_CHILD_CREATED) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_obj_t* child = lv_event_get_child(e);
    // Only direct children are stretched; an event about a deeper descendant must not change its
    // size.
    if(!child || lv_obj_get_parent(child) != obj) return;
    // This happens once, at creation, so a size given to the child afterwards stands.
    if(reinterpret_cast<FlexLayout*>(obj)->type == FlexLayoutTypeColumn) {
        lv_obj_set_width(child, LV_PCT(100));
    } else {
        lv_obj_set_height(child, LV_PCT(100));
    }
}

} // namespace

extern "C" {

const lv_obj_class_t flex_layout_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = nullptr,
    .destructor_cb = nullptr,
    .event_cb = flex_event_callback,
    .user_data = nullptr,
    .name = "widget-flex-layout",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(FlexLayout),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

FlexLayout* flex_layout_alloc(Widget* parent, FlexLayoutType type) {
    teko_check(parent);
    teko_check(uint32_t(type) < FlexLayoutTypeMax);
    lv_obj_t* obj = lv_obj_class_create_obj(&flex_layout_lvgl_class, &parent->obj);
    // Known before construction ends: children may be created by the create hooks already.
    reinterpret_cast<FlexLayout*>(obj)->type = type;
    // Runs the constructors and creation events, which is why the type is stored before it.
    lv_obj_class_init_obj(obj);
    lv_obj_set_flex_flow(obj, type == FlexLayoutTypeRow ? LV_FLEX_FLOW_ROW : LV_FLEX_FLOW_COLUMN);
    return reinterpret_cast<FlexLayout*>(obj);
}

void flex_layout_free(FlexLayout* layout) {
    lv_obj_delete(obj_of(layout));
}

Widget* flex_layout_get_base(FlexLayout* layout) {
    teko_check(layout);
    return &layout->base;
}

void flex_layout_set_spacing(FlexLayout* layout, int32_t spacing) {
    lv_obj_t* obj = obj_of(layout);
    if(layout->type == FlexLayoutTypeColumn) {
        lv_obj_set_style_pad_row(obj, spacing, LV_PART_MAIN);
    } else {
        lv_obj_set_style_pad_column(obj, spacing, LV_PART_MAIN);
    }
}

void flex_layout_set_align(FlexLayout* layout, FlexLayoutAlign main, FlexLayoutAlign cross,
                           FlexLayoutAlign track_cross) {
    lv_obj_t* obj = obj_of(layout);
    teko_check(uint32_t(main) < FlexLayoutAlignMax);
    // The placements that spread children with space between them make no sense for one child
    // across its track: SpaceEvenly, 3, is already past Center, 2. Tracks themselves may use all
    // six.
    teko_check(uint32_t(cross) <= FlexLayoutAlignCenter);
    teko_check(uint32_t(track_cross) < FlexLayoutAlignMax);
    lv_obj_set_flex_align(obj, align_lut[main], align_lut[cross], align_lut[track_cross]);
}

void flex_layout_set_child_widget_grow(FlexLayout* layout, Widget* child, uint8_t grow) {
    lv_obj_t* obj = obj_of(layout);
    teko_check(child);
    if(lv_obj_get_parent(&child->obj) != obj) return;
    // Growing children share the free space by weight: with 300 pixels free, weights 1 and 2 get
    // 100 and 200. Zero turns growing off.
    lv_obj_set_flex_grow(&child->obj, grow);
}

} // extern "C"
