#include "indicator_i.h"

// Disconnected, Connectable and Connected, in state order from 1.
static const char* const ble_images[] = {
    STATUS_BAR_IMAGES "ble_disconnected_8x8.image",
    STATUS_BAR_IMAGES "ble_connecting_8x8.image",
    STATUS_BAR_IMAGES "ble_8x8.image",
};

struct BleStatusIndicator {
    Widget widget;
    lv_obj_t* image;
    BleStatusIndicatorState state;
};

static void ble_status_indicator_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    BleStatusIndicator* indicator = reinterpret_cast<BleStatusIndicator*>(obj);
    indicator->image = status_indicator::centred_image(obj, nullptr);
    indicator->state = BleStatusIndicatorStateUnknown;
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

extern "C" {

const lv_obj_class_t ble_status_indicator_lvgl_class = status_indicator::make_class(
    "widget-ble-state-indicator", ble_status_indicator_constructor, sizeof(BleStatusIndicator));

BleStatusIndicator* ble_status_indicator_alloc(Widget* parent) {
    return reinterpret_cast<BleStatusIndicator*>(status_indicator::create(&ble_status_indicator_lvgl_class, parent));
}

Widget* ble_status_indicator_get_base(BleStatusIndicator* indicator) {
    teko_check(indicator);
    return &indicator->widget;
}

void ble_status_indicator_set_state(BleStatusIndicator* indicator, BleStatusIndicatorState state) {
    teko_check(indicator);
    teko_check(state <= BleStatusIndicatorStateConnected);
    if(state == indicator->state) return;
    indicator->state = state;
    if(state != BleStatusIndicatorStateUnknown) lv_image_set_src(indicator->image, ble_images[state - 1]);
    lv_obj_update_flag(&indicator->widget.obj, LV_OBJ_FLAG_HIDDEN, state == BleStatusIndicatorStateUnknown);
}

} // extern "C"
