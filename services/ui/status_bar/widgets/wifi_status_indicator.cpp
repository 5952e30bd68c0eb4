#include "indicator_i.h"

// Disconnected, Connecting and Connected, in state order from 1.
static const char* const wifi_images[] = {
    STATUS_BAR_IMAGES "wifi_disconnected_8x8.image",
    STATUS_BAR_IMAGES "wifi_connecting_8x8.image",
    STATUS_BAR_IMAGES "wifi_8x8.image",
};

struct WifiStatusIndicator {
    Widget widget;
    lv_obj_t* image;
    WifiStatusIndicatorState state;
};

static void wifi_status_indicator_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    WifiStatusIndicator* indicator = reinterpret_cast<WifiStatusIndicator*>(obj);
    indicator->image = status_indicator::centred_image(obj, nullptr);
    indicator->state = WifiStatusIndicatorStateUnknown;
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

extern "C" {

const lv_obj_class_t wifi_status_indicator_lvgl_class = status_indicator::make_class(
    "widget-wifi-state-indicator", wifi_status_indicator_constructor, sizeof(WifiStatusIndicator));

WifiStatusIndicator* wifi_status_indicator_alloc(Widget* parent) {
    return reinterpret_cast<WifiStatusIndicator*>(status_indicator::create(&wifi_status_indicator_lvgl_class, parent));
}

Widget* wifi_status_indicator_get_base(WifiStatusIndicator* indicator) {
    teko_check(indicator);
    return &indicator->widget;
}

void wifi_status_indicator_set_state(WifiStatusIndicator* indicator, WifiStatusIndicatorState state) {
    teko_check(indicator);
    teko_check(state <= WifiStatusIndicatorStateConnected);
    if(state == indicator->state) return;
    indicator->state = state;
    if(state != WifiStatusIndicatorStateUnknown) lv_image_set_src(indicator->image, wifi_images[state - 1]);
    lv_obj_update_flag(&indicator->widget.obj, LV_OBJ_FLAG_HIDDEN, state == WifiStatusIndicatorStateUnknown);
}

} // extern "C"
