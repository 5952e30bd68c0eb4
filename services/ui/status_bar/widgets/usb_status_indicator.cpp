#include "indicator_i.h"

struct UsbStatusIndicator {
    Widget widget;
    lv_obj_t* image;
};

static void usb_status_indicator_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    UsbStatusIndicator* indicator = reinterpret_cast<UsbStatusIndicator*>(obj);
    indicator->image = status_indicator::centred_image(obj, STATUS_BAR_IMAGES "usb_8x12.image");
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

extern "C" {

const lv_obj_class_t usb_status_indicator_lvgl_class = status_indicator::make_class(
    "widget-usb-state-indicator", usb_status_indicator_constructor, sizeof(UsbStatusIndicator));

UsbStatusIndicator* usb_status_indicator_alloc(Widget* parent) {
    return reinterpret_cast<UsbStatusIndicator*>(status_indicator::create(&usb_status_indicator_lvgl_class, parent));
}

Widget* usb_status_indicator_get_base(UsbStatusIndicator* indicator) {
    teko_check(indicator);
    return &indicator->widget;
}

void usb_status_indicator_set_connection_state(UsbStatusIndicator* indicator, bool connected) {
    teko_check(indicator);
    lv_obj_update_flag(&indicator->widget.obj, LV_OBJ_FLAG_HIDDEN, !connected);
}

} // extern "C"
