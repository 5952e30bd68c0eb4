#pragma once

// Ambient light sensor on I2C1 (address 0x52). Every function acquires and releases the bus itself.

#include <stdbool.h>
#include <stdint.h>

#include <teko_hal_i2c.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BH1730_ADDRESS 0x52u
#define BH1730_COMMAND 0x80u

typedef enum {
    Bh1730RegControl = 0x00,
    Bh1730RegTiming = 0x01,
    Bh1730RegGain = 0x07,
    Bh1730RegData0 = 0x14,
    Bh1730RegData1 = 0x16,
} Bh1730Reg;

typedef enum {
    Bh1730ControlPower = 1u << 0,
    Bh1730ControlAdcEn = 1u << 1,
    Bh1730ControlDataSel = 1u << 2,
    Bh1730ControlOneTime = 1u << 3,
    Bh1730ControlAdcValid = 1u << 4,
    Bh1730ControlAdcIntr = 1u << 5,
} Bh1730Control;

/** Power and ADC on, 38-cycle integration (102.6 ms), gain 1; stops at the first failed write. */
bool bh1730_init(TekoHalI2cBusHandle* handle);
bool bh1730_sleep_mode(TekoHalI2cBusHandle* handle, bool sleep);
/** Two bytes from `reg`, low byte first; `value` untouched on failure. */
bool bh1730_read_raw_data(TekoHalI2cBusHandle* handle, uint16_t* value, uint8_t reg);
bool bh1730_read_raw_data0(TekoHalI2cBusHandle* handle, uint16_t* value);
bool bh1730_read_raw_data1(TekoHalI2cBusHandle* handle, uint16_t* value);
/** Lux from the visible and infrared channels at the set-up's gain and integration time. */
bool bh1730_read_lux(TekoHalI2cBusHandle* handle, float* lux);
/** The conversion alone, for a pair of channel readings. */
float bh1730_lux_from_data(uint16_t data0, uint16_t data1);

#ifdef __cplusplus
}
#endif
