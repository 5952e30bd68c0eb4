#include <cli/cli.h>
#include <teko_hal_i2c_config.h>
#include <teko_hal_light_sensor.h>

#include <cstdio>

// Straight from the chip, so it answers even when the service could not start the sensor.
extern "C" void cli_command_light_sensor(PipeSide*, TekoString*, void*) {
    uint16_t data0 = 0;
    uint16_t data1 = 0;
    float lux = 0;
    if(!teko_hal_light_sensor_read_raw(&teko_hal_i2c_handle_1, TekoHalLightSensorLightWavelength600nm, &data0) ||
       !teko_hal_light_sensor_read_raw(&teko_hal_i2c_handle_1, TekoHalLightSensorLightWavelength840nm, &data1) ||
       !teko_hal_light_sensor_read_lux(&teko_hal_i2c_handle_1, &lux)) {
        printf("Error: Can't reach sensor via I2C.");
        return;
    }
    printf("data0: %d\r\n", data0);
    printf("data1: %d\r\n", data1);
    printf("lux  : %.2f\r\n", double(lux));
}
