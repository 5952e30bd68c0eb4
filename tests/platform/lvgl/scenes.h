#pragma once

// Scenes drawn by the golden tests and the benchmark.

#include "lv_test.h"

namespace lv_test {

inline lv_obj_t* screen_of(Display& d, uint32_t rgb) {
    lv_obj_t* scr = lv_display_get_screen_active(d.disp);
    lv_obj_set_style_bg_color(scr, lv_color_hex(rgb), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, LV_PART_MAIN);
    return scr;
}

/** The back display's rectangle styles: fills, corners, border, outline, gradients, clipping, size limits. */
inline void build_rect_styles(Display& d) {
    lv_obj_t* scr = screen_of(d, 0x202020);
    lv_test::box(scr, 2, 2, 20, 14, 0xFFFFFF);
    lv_obj_set_style_radius(lv_test::box(scr, 26, 2, 24, 14, 0xC0C0C0), 6, LV_PART_MAIN);
    lv_obj_t* border = lv_test::box(scr, 54, 2, 24, 14, 0, LV_OPA_TRANSP);
    lv_obj_set_style_border_width(border, 2, LV_PART_MAIN);
    lv_obj_set_style_border_color(border, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_radius(border, 4, LV_PART_MAIN);
    lv_obj_t* outline = lv_test::box(scr, 84, 4, 20, 10, 0x808080);
    lv_obj_set_style_outline_width(outline, 1, LV_PART_MAIN);
    lv_obj_set_style_outline_pad(outline, 1, LV_PART_MAIN);
    lv_obj_set_style_outline_color(outline, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_outline_opa(outline, LV_OPA_COVER, LV_PART_MAIN);
    // Style gradient, top to bottom, with its stops pulled in.
    lv_obj_t* ver = lv_test::box(scr, 110, 2, 20, 30, 0xFFFFFF);
    lv_obj_set_style_bg_grad_color(ver, lv_color_black(), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(ver, LV_GRAD_DIR_VER, LV_PART_MAIN);
    lv_obj_set_style_bg_main_stop(ver, 64, LV_PART_MAIN);
    lv_obj_set_style_bg_grad_stop(ver, 192, LV_PART_MAIN);
    // A three-stop horizontal gradient that fades out.
    static lv_grad_dsc_t grad;
    const lv_color_t colors[] = {lv_color_hex(0xFF0000), lv_color_white(), lv_color_hex(0x0000FF)};
    const lv_opa_t opas[] = {255, 255, 0};
    const uint8_t fracs[] = {0, 128, 255};
    lv_grad_init_stops(&grad, colors, opas, fracs, 3);
    lv_grad_horizontal_init(&grad);
    lv_obj_t* hor = lv_test::box(scr, 2, 20, 100, 12, 0);
    lv_obj_set_style_bg_grad(hor, &grad, LV_PART_MAIN);
    lv_obj_set_style_radius(hor, 3, LV_PART_MAIN);
    // Rounded container that clips its child to the corners.
    lv_obj_t* clip = lv_test::box(scr, 2, 36, 40, 40, 0x404040);
    lv_obj_set_style_radius(clip, 12, LV_PART_MAIN);
    lv_obj_set_style_clip_corner(clip, true, LV_PART_MAIN);
    lv_test::box(clip, -5, -5, 30, 30, 0xFFFFFF);
    // Size limits, a translated box and a negative margin in a row.
    lv_obj_t* row = lv_test::box(scr, 50, 36, 100, 40, 0x303030);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_all(row, 4, LV_PART_MAIN);
    lv_obj_t* limited = lv_test::box(row, 0, 0, LV_PCT(100), LV_PCT(100), 0xA0A0A0);
    lv_obj_set_style_max_width(limited, 20, LV_PART_MAIN);
    lv_obj_set_style_min_height(limited, 36, LV_PART_MAIN);
    lv_obj_t* moved = lv_test::box(row, 0, 0, 20, 20, 0xE0E0E0);
    lv_obj_set_style_translate_y(moved, 8, LV_PART_MAIN);
    lv_obj_t* pulled = lv_test::box(row, 0, 0, 20, 20, 0x707070);
    lv_obj_set_style_margin_left(pulled, -6, LV_PART_MAIN);
}

/** The front display's five blend modes over a gradient. */
inline void build_blend_modes(Display& d) {
    lv_obj_t* scr = screen_of(d, 0);
    lv_obj_t* bg = lv_test::box(scr, 0, 0, 72, 16, 0xFF2000);
    lv_obj_set_style_bg_grad_color(bg, lv_color_hex(0x0040FF), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(bg, LV_GRAD_DIR_HOR, LV_PART_MAIN);
    const lv_blend_mode_t modes[] = {LV_BLEND_MODE_NORMAL, LV_BLEND_MODE_ADDITIVE, LV_BLEND_MODE_SUBTRACTIVE,
                                     LV_BLEND_MODE_MULTIPLY, LV_BLEND_MODE_DIFFERENCE};
    for(int i = 0; i < 5; i++) {
        lv_obj_t* b = lv_test::box(scr, 2 + 14 * i, 2, 12, 12, 0x80C040);
        lv_obj_set_style_radius(b, 3, LV_PART_MAIN);
        lv_obj_set_style_blend_mode(b, modes[i], LV_PART_MAIN);
    }
}

} // namespace lv_test
