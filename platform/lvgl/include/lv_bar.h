#pragma once

// Bars: the main part is the track, the indicator part is filled by the value within the range: from the left,
// or from the bottom when the bar is taller than wide.

#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const lv_obj_class_t lv_bar_class;

lv_obj_t* lv_bar_create(lv_obj_t* parent);
/** Clamped to the range; shown at once (no animation). */
void lv_bar_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim);
/** A range with max below min is taken as min..min. */
void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max);
int32_t lv_bar_get_value(const lv_obj_t* obj);
int32_t lv_bar_get_min_value(const lv_obj_t* obj);
int32_t lv_bar_get_max_value(const lv_obj_t* obj);
/** The indicator's area for the current value (empty at the minimum: x2 < x1, or y2 < y1 when vertical). */
void lv_bar_get_indicator_area(lv_obj_t* obj, lv_area_t* area);

#ifdef __cplusplus
}
#endif
