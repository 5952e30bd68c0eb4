#include "indicator_i.h"

#include <cstdio>

struct BatteryStatusIndicator {
    Widget widget;
    lv_obj_t* outline;
    lv_obj_t* bar;
    lv_obj_t* charging;
    lv_obj_t* error;
    lv_obj_t* label;
};

static void battery_status_indicator_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    BatteryStatusIndicator* b = reinterpret_cast<BatteryStatusIndicator*>(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    b->outline = lv_image_create(obj);
    lv_image_set_src(b->outline, STATUS_BAR_IMAGES "battery_8x18.image");
    b->bar = lv_bar_create(b->outline);
    // The outline sizes itself by its picture, so a percentage of it would resolve to nothing.
    lv_image_header_t outline = {};
    lv_image_decoder_get_info(lv_image_get_src(b->outline), &outline);
    lv_obj_set_size(b->bar, int32_t(outline.w), int32_t(outline.h));
    lv_bar_set_range(b->bar, 0, 100);
    lv_obj_set_style_bg_opa(b->bar, LV_OPA_COVER, LV_PART_INDICATOR);
    lv_obj_set_style_pad_top(b->bar, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(b->bar, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_left(b->bar, 2, LV_PART_MAIN);
    lv_obj_set_style_pad_right(b->bar, 2, LV_PART_MAIN);
    b->charging = status_indicator::centred_image(b->bar, STATUS_BAR_IMAGES "battery_charging_4x7.image");
    // White on the empty part, black where the bar has filled: readable at any charge.
    lv_obj_set_style_blend_mode(b->charging, LV_BLEND_MODE_DIFFERENCE, LV_PART_MAIN);
    lv_obj_add_flag(b->charging, LV_OBJ_FLAG_HIDDEN);
    b->error = status_indicator::centred_image(b->outline, STATUS_BAR_IMAGES "battery_error_2x9.image");
    lv_obj_add_flag(b->error, LV_OBJ_FLAG_HIDDEN);
    b->label = lv_label_create(obj);
    lv_label_set_text(b->label, "");
    lv_obj_set_style_margin_top(b->label, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_left(b->label, 1, LV_PART_MAIN);
    lv_theme_t* theme = lv_theme_get_from_obj(obj);
    if(theme && theme->font_small) lv_obj_set_style_text_font(b->label, theme->font_small, LV_PART_MAIN);
    lv_obj_set_style_text_color(b->label, lv_color_white(), LV_PART_MAIN);
}

extern "C" {

const lv_obj_class_t battery_status_indicator_lvgl_class = status_indicator::make_class(
    "widget-battery-state-indicator", battery_status_indicator_constructor, sizeof(BatteryStatusIndicator));

BatteryStatusIndicator* battery_status_indicator_alloc(Widget* parent) {
    return reinterpret_cast<BatteryStatusIndicator*>(
        status_indicator::create(&battery_status_indicator_lvgl_class, parent));
}

Widget* battery_status_indicator_get_base(BatteryStatusIndicator* indicator) {
    teko_check(indicator);
    return &indicator->widget;
}

void battery_status_indicator_set_charge_amount(BatteryStatusIndicator* indicator, uint8_t charge) {
    teko_check(indicator);
    teko_check(charge <= 100);
    lv_bar_set_value(indicator->bar, charge, LV_ANIM_OFF);
    char text[4];
    snprintf(text, sizeof(text), "%u", unsigned(charge));
    lv_label_set_text(indicator->label, text);
}

void battery_status_indicator_set_charging_state(BatteryStatusIndicator* indicator, bool charging) {
    teko_check(indicator);
    lv_obj_update_flag(indicator->charging, LV_OBJ_FLAG_HIDDEN, !charging);
}

void battery_status_indicator_set_error_state(BatteryStatusIndicator* indicator, bool error) {
    teko_check(indicator);
    lv_obj_update_flag(indicator->bar, LV_OBJ_FLAG_HIDDEN, error);
    lv_obj_update_flag(indicator->error, LV_OBJ_FLAG_HIDDEN, !error);
}

} // extern "C"
