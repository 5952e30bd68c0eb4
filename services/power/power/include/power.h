#pragma once

// The power service: battery and charger, power-off and the reboot modes, the USB Power Delivery contract. Its
// record is published once the charger has been set up; events go out on the power thread.

#include <core/pubsub.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_POWER "power"

typedef struct Power Power;

typedef enum {
    PowerEventBatteryNormalStart = 0,
    PowerEventBatteryNormalStop = 1,
    PowerEventBatteryLowStart = 2,
    PowerEventBatteryLowStop = 3,
    PowerEventBatteryCriticalStart = 4,
    PowerEventBatteryCriticalStop = 5,
    PowerEventBatteryNotPresent = 6,
    PowerEventBatteryPresent = 7,
    PowerEventChargingStateUpdate = 8,
    PowerEventChargeAmountUpdate = 9,
    PowerEventUsbConnectionStateUpdate = 10,
    PowerEventShutdown = 11,
} PowerEventType;

/** The message of the power hub, published on the power service's thread. */
typedef struct {
    uint8_t type; // PowerEventType
} PowerEvent;

/** What `power_reboot` restarts, and into what. */
typedef enum {
    PowerRebootHardware = 0,
    PowerRebootNormal = 1,
    PowerRebootNormalU5 = 2,
    PowerRebootNormal917 = 3,
    PowerRebootDfuU5 = 4,
    PowerRebootDfu917 = 5,
} PowerRebootMode;

typedef enum {
    PowerBatteryStateNormal = 0,
    PowerBatteryStateLow = 1,
    PowerBatteryStateCritical = 2,
} PowerBatteryState;

typedef struct {
    bool is_charging;
    bool is_full_charged;
    bool charge_enabled;
    uint8_t charge; /**< percent */
    int32_t current_battery; /**< mA, positive while charging */
    uint32_t current_usb; /**< mA */
    float voltage_battery; /**< mV, low-pass filtered */
    float voltage_usb; /**< mV */
    float temperature_charger; /**< degrees Celsius */
    float temperature_battery; /**< the thermistor reading in percent: power_get_temperature_battery_celsius */
    uint32_t charge_ilim_usb; /**< mA */
    uint32_t charge_ilim_battery; /**< mA */
    uint32_t charge_level_limit; /**< percent */
    struct {
        uint8_t charger_status[5];
        uint8_t charger_fault[2];
    } debug;
} PowerInfo;

#define POWER_PD_CAPS_MAX 7u

typedef struct {
    uint32_t voltage_min; /**< mV */
    uint32_t voltage_max; /**< mV */
    uint32_t current_max; /**< mA */
    uint8_t pdo_id; /**< position in the source's list, from 1 */
    bool is_fixed; /**< false: programmable (PPS) */
} PowerPdCapability;

typedef struct {
    uint8_t cap_number;
    uint8_t cc_line; /**< 0 none, 1 or 2 */
    uint8_t cap_id; /**< PDO id of the accepted request, 0 none */
    uint32_t voltage_set; /**< mV */
    uint32_t current_max; /**< mA */
    uint32_t passive_mode_current; /**< mA the Type-C advertisement allows */
    PowerPdCapability cap[POWER_PD_CAPS_MAX];
} PowerPdInfo;

/** A table of battery voltages over charge and current: `current_points` rows spanning -range..+range mA, each of
 * `percent_points` voltages from 0 % to 100 %, in the row encoding of the calibration file. */
typedef struct {
    const uint8_t* curves;
    uint16_t percent_points;
    uint16_t current_points;
    uint16_t current_range; /**< mA */
    uint16_t tolerance; /**< percent */
    bool is_in_flash; /**< the built-in table, never freed */
} PowerBatCalibration;

typedef struct {
    int charge_limit; /**< percent */
} PowerSettings;

/** The hub of `PowerEvent`s. */
TekoPubSub* power_get_pubsub(Power* power);

void power_get_info(Power* power, PowerInfo* info);
bool power_is_usb_connected(Power* power);
/** True once the battery has been found and its state is known (PowerEventBatteryPresent has been published). */
bool power_is_battery_ready(Power* power);
/** False, and nothing done, while USB is connected or the charger did not answer at start; otherwise the
 * switch-off is asked for and true returned at once. */
bool power_off(Power* power);
/** Restarts as asked; returns only for a mode that does not reset this chip. */
void power_reboot(Power* power, PowerRebootMode mode);
void power_charge_enable(Power* power, bool enable);
/** Stored, saved and applied at once. */
void power_set_charge_limit(Power* power, uint32_t limit);
void power_set_charge_current(Power* power, uint32_t current_ma);
void power_get_pd_info(Power* power, PowerPdInfo* info);
/** Asks the USB PD sink for the voltage at the source's maximum current; only with a battery and PD started. */
void power_set_pd_mode(Power* power, uint32_t voltage_mv);
/** Asks the service to load a calibration file (the path is copied). */
void power_load_bat_cal(Power* power, const char* path);
/** The USB PD sink's report of a contract (or of the passive Type-C current). */
void power_on_usb_pd_update(Power* power, uint32_t voltage_mv, uint32_t current_ma);

/** The battery's thermistor reading (percent) in degrees Celsius. */
float power_get_temperature_battery_celsius(float percent);
/** State of charge in percent. */
uint8_t power_get_battery_charge(const PowerBatCalibration* cal, int32_t voltage_mv, int32_t current_ma);
/** Reads a calibration file; null (logged) when it cannot be used. On the power thread. */
PowerBatCalibration* power_load_bat_calibration(const char* path);
void power_free_bat_calibration(PowerBatCalibration* cal);
const PowerBatCalibration* power_get_crude_calibration(void);

bool power_settings_load(PowerSettings* settings);
bool power_settings_save(const PowerSettings* settings);

#ifdef __cplusplus
}
#endif
