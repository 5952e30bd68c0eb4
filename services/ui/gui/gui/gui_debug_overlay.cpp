#include "gui_i.h"

#include <core/check.h>

namespace {

void outline(lv_obj_t* obj, lv_obj_t* overlay, lv_layer_t* layer, const lv_draw_rect_dsc_t& dsc) {
    if(obj == overlay || lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return;
    if(lv_obj_get_parent(obj)) {
        lv_area_t coords;
        lv_obj_get_coords(obj, &coords);
        lv_draw_rect(layer, &dsc, &coords);
    }
    for(uint32_t i = 0; i < lv_obj_get_child_count(obj); i++)
        outline(lv_obj_get_child(obj, int32_t(i)), overlay, layer, dsc);
}

void draw_outlines(lv_event_t* e) {
    auto* overlay = static_cast<lv_obj_t*>(lv_event_get_user_data(e));
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    dsc.bg_opa = LV_OPA_TRANSP;
    dsc.outline_width = 0;
    dsc.outline_opa = LV_OPA_TRANSP;
    dsc.border_width = 1;
    dsc.border_opa = 127;
    const bool back = lv_display_get_color_format(lv_obj_get_display(overlay)) == LV_COLOR_FORMAT_L8;
    dsc.border_color = lv_color_hex(back ? 0x808080 : 0x500000);
    outline(lv_obj_get_screen(overlay), overlay, lv_event_get_layer(e), dsc);
}

} // namespace

extern "C" lv_obj_t* gui_debug_overlay_alloc(lv_obj_t* root) {
    teko_check(root);
    lv_obj_t* overlay = lv_obj_create(root);
    lv_obj_remove_style_all(overlay);
    lv_obj_add_flag(overlay, lv_obj_flag_t(LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING));
    lv_obj_remove_flag(overlay, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(overlay, LV_PCT(100), LV_PCT(100));
    lv_obj_set_pos(overlay, 0, 0);
    lv_obj_add_event_cb(root, draw_outlines, LV_EVENT_DRAW_POST, overlay);
    return overlay;
}
