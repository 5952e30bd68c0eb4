#include "overlap_fader.h"

#include <widget_class.h>

#include <core/check.h>

struct OverlapFader {
    Widget base;
    Widget* target;
    lv_obj_t* layout_parent; /**< the container whose layout the fader waits for, or null */
    lv_grad_dsc_t gradient_dscriptor; /**< the style points at it */
    lv_align_t alignment;
    lv_event_dsc_t* layout_listener; /**< by its entry: other faders may wait on the same container */
};

namespace {

struct SideConfiguration {
    lv_align_t alignment;
    lv_grad_dir_t direction;
    lv_opa_t start_opa, end_opa;
};

constexpr SideConfiguration side_configurations[OverlapFaderSidesCount] = {
    {LV_ALIGN_OUT_LEFT_MID, LV_GRAD_DIR_HOR, 0, 255},
    {LV_ALIGN_OUT_RIGHT_MID, LV_GRAD_DIR_HOR, 255, 0},
    {LV_ALIGN_OUT_TOP_MID, LV_GRAD_DIR_VER, 0, 255},
    {LV_ALIGN_OUT_BOTTOM_MID, LV_GRAD_DIR_VER, 255, 0},
};

void align(OverlapFader* fader) {
    lv_obj_align_to(&fader->base.obj, &fader->target->obj, fader->alignment, 0, 0);
}

void layout_changed(lv_event_t* e);

void stop_waiting(OverlapFader* fader) {
    if(fader->layout_parent) lv_obj_remove_event_dsc(fader->layout_parent, fader->layout_listener);
    fader->layout_parent = nullptr;
    fader->layout_listener = nullptr;
}

void layout_changed(lv_event_t* e) {
    auto* fader = static_cast<OverlapFader*>(lv_event_get_user_data(e));
    align(fader);
    stop_waiting(fader);
}

void fader_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_add_flag(obj, lv_obj_flag_t(LV_OBJ_FLAG_FLOATING | LV_OBJ_FLAG_IGNORE_LAYOUT));
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
}

void fader_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    stop_waiting(reinterpret_cast<OverlapFader*>(obj));
}

const lv_obj_class_t overlap_fader_lvgl_class = {
    &widget_lvgl_class,
    fader_constructor,
    fader_destructor,
    nullptr,
    nullptr,
    "overlap-fader",
    LV_PCT(100),
    LV_PCT(100),
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(OverlapFader),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

extern "C" {

OverlapFader* overlap_fader_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&overlap_fader_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<OverlapFader*>(obj);
}

Widget* overlap_fader_get_base(OverlapFader* fader) {
    teko_check(fader);
    return &fader->base;
}

void overlap_fader_align_to(OverlapFader* fader, Widget* target, OverlapFaderSide side) {
    teko_check(fader);
    teko_check(target);
    teko_check(side < OverlapFaderSidesCount);
    stop_waiting(fader);
    const SideConfiguration& c = side_configurations[side];
    fader->target = target;
    fader->alignment = c.alignment;
    const lv_color_t colors[2] = {lv_color_black(), lv_color_black()};
    const lv_opa_t opas[2] = {c.start_opa, c.end_opa};
    const uint8_t fracs[2] = {0, 255};
    lv_grad_init_stops(&fader->gradient_dscriptor, colors, opas, fracs, 2);
    fader->gradient_dscriptor.dir = c.direction;
    lv_obj_set_style_bg_grad(&fader->base.obj, &fader->gradient_dscriptor, LV_PART_MAIN);
    align(fader);
    for(lv_obj_t* up = lv_obj_get_parent(&target->obj); up; up = lv_obj_get_parent(up)) {
        if(lv_obj_get_style_layout(up, LV_PART_MAIN)) {
            fader->layout_parent = up;
            fader->layout_listener = lv_obj_add_event_cb(up, layout_changed, LV_EVENT_LAYOUT_CHANGED, fader);
            break;
        }
    }
}

} // extern "C"
