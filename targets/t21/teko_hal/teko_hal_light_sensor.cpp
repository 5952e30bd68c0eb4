/*
 * Passes each light sensor call to the bh1730 driver on the caller's I2C bus and returns the
 * driver's result unchanged. A raw read picks the channel by wavelength: 600 nm reads data0, 840
 * nm data1.
 */
#include "teko_hal_light_sensor.h"

#include <bh1730/bh1730.h>

extern "C" {

bool teko_hal_light_sensor_init(TekoHalI2cBusHandle* handle) {
    return bh1730_init(handle);
}

bool teko_hal_light_sensor_read_raw(TekoHalI2cBusHandle* handle, TekoHalLightSensorLightWavelength wavelength,
                                    uint16_t* value) {
    switch(wavelength) {
    case TekoHalLightSensorLightWavelength600nm:
        return bh1730_read_raw_data0(handle, value);
    case TekoHalLightSensorLightWavelength840nm:
        return bh1730_read_raw_data1(handle, value);
    // Any other wavelength fails without a bus transfer and leaves the value unwritten.
    default:
        return false;
    }
}

bool teko_hal_light_sensor_read_lux(TekoHalI2cBusHandle* handle, float* lux) {
    return bh1730_read_lux(handle, lux);
}

bool teko_hal_light_sensor_sleep(TekoHalI2cBusHandle* handle, bool sleep) {
    return bh1730_sleep_mode(handle, sleep);
}

} // extern "C"
