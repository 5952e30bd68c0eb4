// Bars: the track is the object's own look; the indicator fills the content box from the left, or from the
// bottom when the bar is taller than wide.

#include "lv_private.h"

namespace {

// Keeps a value inside a range and draws it as a filled part of the content box. The base object
// is the first member, so object and bar pointers can be cast into each other. The setters only
// store clamped numbers and invalidate; the indicator is worked out afresh from them at each main
// draw event.
struct lv_bar_t {
    lv_obj_t obj;
    int32_t value, min, max;
};

lv_bar_t* as_bar(const lv_obj_t* obj) {
    LV_ASSERT(lv_obj_has_class(obj, &lv_bar_class));
    return reinterpret_cast<lv_bar_t*>(const_cast<lv_obj_t*>(obj));
}

void bar_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_bar_t* bar = reinterpret_cast<lv_bar_t*>(obj);
    bar->min = 0;
    bar->max = 100;
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

void bar_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The base handler runs first so that the track lies under the indicator; any other result
    // than OK means the object must not be touched.
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    if(lv_event_get_code(e) != LV_EVENT_DRAW_MAIN) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_area_t ind;
    lv_bar_get_indicator_area(obj, &ind);
    if(ind.x2 < ind.x1) return;
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_from_obj(obj, LV_PART_INDICATOR, &dsc);
    lv_draw_rect(lv_event_get_layer(e), &dsc, &ind);
}

} // namespace

const lv_obj_class_t lv_bar_class = {
    &lv_obj_class,
    bar_constructor,
    nullptr,
    bar_event,
    nullptr,
    "bar",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_bar_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

lv_obj_t* lv_bar_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_bar_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_bar_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t) {
    lv_bar_t* bar = as_bar(obj);
    value = lv_clamp(value, bar->min, bar->max);
    if(value == bar->value) return;
    bar->value = value;
    lv_obj_invalidate(obj);
}

// A max below min collapses the range: 50 and 20 give 50 to 50. The stored value is then pulled
// into the new range.
void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max) {
    lv_bar_t* bar = as_bar(obj);
    bar->min = min;
    bar->max = lv_max(min, max);
    bar->value = lv_clamp(bar->value, bar->min, bar->max);
    lv_obj_invalidate(obj);
}

int32_t lv_bar_get_value(const lv_obj_t* obj) {
    return as_bar(obj)->value;
}

int32_t lv_bar_get_min_value(const lv_obj_t* obj) {
    return as_bar(obj)->min;
}

int32_t lv_bar_get_max_value(const lv_obj_t* obj) {
    return as_bar(obj)->max;
}

// A value of 25 in 0 to 100 on a content width of 200 fills 50 pixels: from x1 = 10 to x2 = 59, as
// corners are inclusive. An empty range fills nothing.
void lv_bar_get_indicator_area(lv_obj_t* obj, lv_area_t* area) {
    lv_bar_t* bar = as_bar(obj);
    lv_obj_get_content_coords(obj, area);
    // The outer size decides the direction, not the content box; a square bar is horizontal.
    const bool vertical = lv_area_get_height(&obj->coords) > lv_area_get_width(&obj->coords);
    const int64_t span = int64_t(bar->max) - bar->min;
    const int64_t length = vertical ? lv_area_get_height(area) : lv_area_get_width(area);
    const int32_t filled = int32_t(span > 0 ? (int64_t(bar->value) - bar->min) * length / span : 0);
    if(vertical) area->y1 = area->y2 - filled + 1;
    else area->x2 = area->x1 + filled - 1;
}
