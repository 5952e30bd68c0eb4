#pragma once

// Inside the power service.

#include "power_usb_pd.h"

#include <power.h>

#include <bq25798/bq25798.h>
#include <core/api_lock.h>
#include <core/event_loop.h>
#include <core/message_queue.h>
#include <core/semaphore.h>
#include <core/thread.h>

#define POWER_TAG "Power"
#define POWER_SOC_TAG "PowerSoc"
#define POWER_BAT_CAL_PATH "/bkp/recovery/resources/power/factory.bat_cal"
#define POWER_SETTINGS_PATH "/data/settings.json"
#define POWER_SETTINGS_VERSION 1
#define POWER_TICK_MS 1000u
#define POWER_CHARGE_CURRENT_MA 1500u
#define POWER_CHARGE_VOLTAGE_MV 4200u
#define POWER_INPUT_CURRENT_MA 500u

typedef enum {
    PowerMessageTypeOff = 0,
    PowerMessageTypeReboot = 1,
    PowerMessageTypeGetInfo = 2,
    PowerMessageTypeIsUsbConnected = 3,
    PowerMessageTypeIsBatteryReady = 4,
    PowerMessageTypeChargeEnable = 5,
    PowerMessageTypeSetChargeLimit = 6,
    PowerMessageTypeSetChargeCurrent = 7,
    PowerMessageTypePdGetInfo = 8,
    PowerMessageTypePdRequest = 9,
    PowerMessageTypeLoadBatCal = 10,
    PowerMessageTypeUsbPdUpdate = 11,
    PowerMessageTypeCanPowerOff = 12, /**< USB absent and the charger there to cut the supply */
    PowerMessageTypeCount,
} PowerMessageType;

typedef struct {
    PowerMessageType type;
    TekoApiLock lock;
    union {
        PowerRebootMode reboot_mode;
        struct {
            uint32_t voltage;
            uint32_t current;
        } pd_mode;
        PowerInfo* power_info;
        PowerPdInfo* pd_info;
        bool* param_bool;
        int* param_int;
        char* param_str_owned;
    };
} PowerMessage;

struct Power {
    TekoEventLoop* event_loop;
    TekoThreadId thread; /**< the power thread */
    TekoMessageQueue* message_queue;
    TekoSemaphore* gpio_semaphore;
    PowerUsbPd* usb_pd;
    TekoPubSub* event_pubsub;
    struct {
        bool charger_alive;
        bool battery_ready;
        bool usb_connected;
        bool pd_initialized;
    } state;
    PowerInfo info;
    PowerPdInfo pd_info;
    uint32_t input_current_limit;
    uint32_t charger_current_limit;
    bool charger_enabled;
    bool charger_stopped_by_limit; /**< the limit, not a person, switched charging off */
    bool is_charging;
    PowerBatteryState battery_state;
    PowerBatCalibration* bat_cal;
    float charge_last;
    bool settings_first_loaded;
    PowerSettings settings;
    bool shipping_mode_wait;
};

#ifdef __cplusplus
extern "C" {
#endif

/** The next battery state for charge `percent` (Normal while charging). */
PowerBatteryState power_battery_state_next(PowerBatteryState state, uint8_t percent, bool charging);
/** What the charge limit asks of the charger at `charge`: 1 enable, -1 disable, 0 leave it. */
int power_charge_limit_action(uint32_t limit, uint8_t charge);
/** The smoothed charge after a reading `q` at battery current `current_ma`. */
float power_charge_smooth(float last, uint8_t q, int32_t current_ma);

typedef size_t (*PowerBatCalRead)(void* context, void* buffer, size_t size);
/** A calibration from a file's bytes as `read` gives them; null (logged under the path) when it cannot be used. */
PowerBatCalibration* power_bat_calibration_read(PowerBatCalRead read, void* context, const char* path);

/** The service's body. */
int32_t power_srv_app(void* context);

#ifdef __cplusplus
}
#endif
