#include "lv_label_ext.h"

#include <core/check.h>

extern "C" {

void lv_label_ext_set_anim_speed(lv_obj_t* label, uint32_t px_per_min) {
    LV_ASSERT_NULL(label);
    teko_check(px_per_min > 0);
    // The label's animation duration is the time of one travel over its width and the circular gap.
    lv_obj_update_layout(label);
    const lv_font_t* font = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    const uint64_t space = font ? lv_font_get_glyph_width(font, ' ', ' ') : 0;
    const uint64_t distance = 3 * space + uint64_t(lv_obj_get_width(label));
    const uint32_t duration = uint32_t(distance * 60000u / px_per_min);
    if(duration == lv_obj_get_style_anim_duration(label, LV_PART_MAIN)) return;
    // A changed style reaches the label as Style Changed, which restarts its scroll.
    lv_obj_set_style_anim_duration(label, duration, LV_PART_MAIN);
}

void lv_label_ext_set_max_lines(lv_obj_t* label, uint32_t max_lines) {
    LV_ASSERT_NULL(label);
    teko_check(max_lines > 0);
    const lv_font_t* font = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    const int32_t line_height = font ? lv_font_get_line_height(font) : 0;
    const int32_t line_space = lv_obj_get_style_text_line_space(label, LV_PART_MAIN);
    lv_obj_set_style_max_height(label, int32_t(max_lines) * line_height + (int32_t(max_lines) - 1) * line_space,
                                LV_PART_MAIN);
}

} // extern "C"
