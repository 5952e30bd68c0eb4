#pragma once

#include <lvgl.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Scrolls the label's long text at `px_per_min` pixels a minute (0 is fatal), whatever its length. */
void lv_label_ext_set_anim_speed(lv_obj_t* label, uint32_t px_per_min);
/** Caps the label's height at `max_lines` lines of its font (0 is fatal). */
void lv_label_ext_set_max_lines(lv_obj_t* label, uint32_t max_lines);

#ifdef __cplusplus
}
#endif
