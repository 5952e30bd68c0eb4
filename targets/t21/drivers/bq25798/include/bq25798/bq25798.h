#pragma once

// Battery charger on I2C1 (address 0xD6). The caller acquires and releases the bus around every call; the bool
// results are the transfers' results.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <teko_hal_i2c.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BQ25798_ADDRESS 0xD6u

typedef enum {
    Bq25798ChargerStatusVbusStatNoInput = 0,
    Bq25798ChargerStatusVbusStatSdp = 1,
    Bq25798ChargerStatusVbusStatCdp = 2,
    Bq25798ChargerStatusVbusStatDcp = 3,
    Bq25798ChargerStatusVbusStatHVDCP = 4,
    Bq25798ChargerStatusVbusStatUnknown = 5,
    Bq25798ChargerStatusVbusStatNonStandard = 6,
    Bq25798ChargerStatusVbusStatOtg = 7,
    Bq25798ChargerStatusVbusStatNotQualified = 8,
    Bq25798ChargerStatusVbusStatVbus = 11,
    Bq25798ChargerStatusVbusStatBackup = 12,
} Bq25798ChargerStatusVbusStat;

typedef enum {
    Bq25798ChargerStatusChargeStatNot = 0,
    Bq25798ChargerStatusChargeStatTrickle = 1,
    Bq25798ChargerStatusChargeStatPre = 2,
    Bq25798ChargerStatusChargeStatFast = 3,
    Bq25798ChargerStatusChargeStatTaper = 4,
    Bq25798ChargerStatusChargeStatTopOff = 6,
    Bq25798ChargerStatusChargeStatTermination = 7,
} Bq25798ChargerStatusChargeStat;

typedef enum {
    Bq25798ChargerStatusIcoDisabled = 0,
    Bq25798ChargerStatusIcoOptimization = 1,
    Bq25798ChargerStatusIcoMaximum = 2,
} Bq25798ChargerStatusIco;

/** Status registers 0x1B to 0x1F as read. */
typedef struct {
    uint8_t status[5];
} Bq25798ChargerStatus;

/** VBUS status of status register 1 (0x1C, bits 4:1). */
static inline Bq25798ChargerStatusVbusStat bq25798_status_vbus(const Bq25798ChargerStatus* s) {
    return (Bq25798ChargerStatusVbusStat)((s->status[1] >> 1) & 0x0F);
}
/** Charge status of status register 1 (0x1C, bits 7:5). */
static inline Bq25798ChargerStatusChargeStat bq25798_status_charge(const Bq25798ChargerStatus* s) {
    return (Bq25798ChargerStatusChargeStat)((s->status[1] >> 5) & 0x07);
}
/** ICO status of status register 2 (0x1D, bits 7:6). */
static inline Bq25798ChargerStatusIco bq25798_status_ico(const Bq25798ChargerStatus* s) {
    return (Bq25798ChargerStatusIco)((s->status[2] >> 6) & 0x03);
}

/** Fault registers 0x20 and 0x21. */
typedef struct {
    uint8_t fault[2];
} Bq25798ChargerFault;

typedef struct {
    uint16_t bat_v; /**< mV */
    int16_t bat_i; /**< mA, negative while discharging */
    uint16_t usb_v; /**< mV */
    int16_t usb_i; /**< mA, negative while the charger drives the port (OTG) */
    uint16_t sys_v; /**< mV */
    float temp_bat_pct; /**< thermistor reading in percent */
    float temp_charger; /**< die temperature in degrees Celsius, may be negative */
} Bq25798AdcValues;

typedef enum {
    Bq25798PowerIdle = 0,
    Bq25798PowerShutdown = 1,
    Bq25798PowerOff = 2, /**< ship mode */
    Bq25798PowerReset = 3, /**< system power reset */
} Bq25798PowerSwitch;

bool bq25798_read_mem(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t* buffer, size_t length);
bool bq25798_read_reg_8(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t* value);
bool bq25798_write_reg_8(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t value);
bool bq25798_write_reg_16(TekoHalI2cBusHandle* handle, uint8_t reg, uint16_t value);

/** Reads the part information; true when the read worked and the part number is 3. */
bool bq25798_init(TekoHalI2cBusHandle* handle);
/** Registers back to their defaults. */
bool bq25798_reset(TekoHalI2cBusHandle* handle);
/** The board's set-up: watchdog off, interrupt masks, ADC on, JEITA and thermistor set-up, 500 mA input. */
bool bq25798_set_cfg(TekoHalI2cBusHandle* handle);
bool bq25798_adc_enable(TekoHalI2cBusHandle* handle, bool enabled);
bool bq25798_get_charger_status(TekoHalI2cBusHandle* handle, Bq25798ChargerStatus* status);
bool bq25798_get_charger_fault(TekoHalI2cBusHandle* handle, Bq25798ChargerFault* fault);
/** Flag registers 0x22 to 0x25, 0x22 in the lowest byte; reading clears them in the chip. */
bool bq25798_get_charger_irq_flags(TekoHalI2cBusHandle* handle, uint32_t* flags);
/** On a failed first read nothing is written; on a failed second one the currents and bus voltage are. */
bool bq25798_get_adc_values(TekoHalI2cBusHandle* handle, Bq25798AdcValues* values);
/** At most 3300 mA. */
bool bq25798_set_input_current_limit(TekoHalI2cBusHandle* handle, uint32_t value_ma);
/** At most 5000 mA. */
bool bq25798_set_charge_current_limit(TekoHalI2cBusHandle* handle, uint32_t value_ma);
/** At most 4200 mV. */
bool bq25798_set_charge_voltage_limit(TekoHalI2cBusHandle* handle, uint32_t value_mv);
bool bq25798_charge_enable(TekoHalI2cBusHandle* handle, bool enable);
bool bq25798_is_charge_enabled(TekoHalI2cBusHandle* handle);
bool bq25798_power_switch(TekoHalI2cBusHandle* handle, Bq25798PowerSwitch value);

#ifdef __cplusplus
}
#endif
