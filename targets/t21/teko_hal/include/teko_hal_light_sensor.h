#pragma once

// The ambient light sensor through its driver, on the I2C handle the caller gives.

#include <stdbool.h>
#include <stdint.h>

#include "teko_hal_i2c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalLightSensorLightWavelength600nm = 0, /**< visible channel */
    TekoHalLightSensorLightWavelength840nm = 1, /**< infrared channel */
} TekoHalLightSensorLightWavelength;

bool teko_hal_light_sensor_init(TekoHalI2cBusHandle* handle);
/** False for a wavelength other than the two channels. */
bool teko_hal_light_sensor_read_raw(TekoHalI2cBusHandle* handle, TekoHalLightSensorLightWavelength wavelength,
                                    uint16_t* value);
bool teko_hal_light_sensor_read_lux(TekoHalI2cBusHandle* handle, float* lux);
bool teko_hal_light_sensor_sleep(TekoHalI2cBusHandle* handle, bool sleep);

#ifdef __cplusplus
}
#endif
