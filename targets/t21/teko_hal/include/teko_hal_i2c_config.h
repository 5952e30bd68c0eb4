#pragma once

// The board's I2C bus (I2C1: charger at 0xD6, light sensor at 0x52) and its one device set-up.

#include "teko_hal_i2c_types.h"

#ifdef __cplusplus
extern "C" {
#endif

extern TekoHalI2cBus teko_hal_i2c_bus_1;
extern TekoHalI2cBusHandle teko_hal_i2c_handle_1;

void teko_hal_i2c_bus_1_event(TekoHalI2cBus* bus, TekoHalI2cBusEvent event);
void teko_hal_i2c_bus_handle_1_event(TekoHalI2cBusHandle* handle, TekoHalI2cBusHandleEvent event);

#ifdef __cplusplus
}
#endif
