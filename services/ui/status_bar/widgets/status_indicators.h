#pragma once

// The status bar's indicators: GUI modules as wide as their parent and as tall as their content. Every call
// holds the GUI lock; a null indicator is fatal.

#include <widget.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STATUS_BAR_IMAGES "/ext/apps_assets/status_bar/images/"

typedef struct BleStatusIndicator BleStatusIndicator;
typedef struct WifiStatusIndicator WifiStatusIndicator;
typedef struct AudioStatusIndicator AudioStatusIndicator;
typedef struct UsbStatusIndicator UsbStatusIndicator;
typedef struct BatteryStatusIndicator BatteryStatusIndicator;

typedef enum {
    BleStatusIndicatorStateUnknown = 0,
    BleStatusIndicatorStateDisconnected = 1,
    BleStatusIndicatorStateConnectable = 2,
    BleStatusIndicatorStateConnected = 3,
} BleStatusIndicatorState;

typedef enum {
    WifiStatusIndicatorStateUnknown = 0,
    WifiStatusIndicatorStateDisconnected = 1,
    WifiStatusIndicatorStateConnecting = 2,
    WifiStatusIndicatorStateConnected = 3,
} WifiStatusIndicatorState;

/** Hidden, state Unknown. A state above Connected is fatal; Unknown hides and keeps the last image. */
BleStatusIndicator* ble_status_indicator_alloc(Widget* parent);
Widget* ble_status_indicator_get_base(BleStatusIndicator* indicator);
void ble_status_indicator_set_state(BleStatusIndicator* indicator, BleStatusIndicatorState state);

WifiStatusIndicator* wifi_status_indicator_alloc(Widget* parent);
Widget* wifi_status_indicator_get_base(WifiStatusIndicator* indicator);
void wifi_status_indicator_set_state(WifiStatusIndicator* indicator, WifiStatusIndicatorState state);

/** Sound on for a volume above 0, else sound off. */
AudioStatusIndicator* audio_status_indicator_alloc(Widget* parent);
Widget* audio_status_indicator_get_base(AudioStatusIndicator* indicator);
void audio_status_indicator_set_volume(AudioStatusIndicator* indicator, float volume);

/** Visible exactly while connected; made hidden. */
UsbStatusIndicator* usb_status_indicator_alloc(Widget* parent);
Widget* usb_status_indicator_get_base(UsbStatusIndicator* indicator);
void usb_status_indicator_set_connection_state(UsbStatusIndicator* indicator, bool connected);

/** The outline with the charge bar, the charging and error images and the percent below. */
BatteryStatusIndicator* battery_status_indicator_alloc(Widget* parent);
Widget* battery_status_indicator_get_base(BatteryStatusIndicator* indicator);
/** A charge above 100 is fatal. */
void battery_status_indicator_set_charge_amount(BatteryStatusIndicator* indicator, uint8_t charge);
void battery_status_indicator_set_charging_state(BatteryStatusIndicator* indicator, bool charging);
/** In error the bar gives way to the error image. */
void battery_status_indicator_set_error_state(BatteryStatusIndicator* indicator, bool error);

extern const lv_obj_class_t ble_status_indicator_lvgl_class;
extern const lv_obj_class_t wifi_status_indicator_lvgl_class;
extern const lv_obj_class_t audio_status_indicator_lvgl_class;
extern const lv_obj_class_t usb_status_indicator_lvgl_class;
extern const lv_obj_class_t battery_status_indicator_lvgl_class;

#ifdef __cplusplus
}
#endif
