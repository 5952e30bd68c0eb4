#pragma once

// Ambient light: the sensor read once a second, a five-sample mean in lux and a light level 0 to 15 with
// hysteresis, in a value cell.

#include <core/state.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_LIGHT_SENSOR "light_sensor"

typedef struct {
    float mean; /**< lux */
    float instant; /**< lux */
} LightSensorLuxLevel;

typedef struct {
    uint8_t val; /**< 0 to 15 */
} LightSensorLevel;

typedef struct {
    LightSensorLuxLevel lux;
    LightSensorLevel level;
} LightSensorState;

typedef enum {
    LightSensorLightWavelength600nm = 0,
    LightSensorLightWavelength840nm = 1,
} LightSensorLightWavelength;

typedef struct LightSensor LightSensor;

/** Service body "LightSensorSrv"; never returns. */
int32_t light_sensor_srv(void* context);

/** Cell of LightSensorState. */
TekoState* light_sensor_get_state(LightSensor* sensor);
/** False when the sensor did not start or the channel is neither 0 nor 1. */
bool light_sensor_get_raw_data(LightSensor* sensor, LightSensorLightWavelength wavelength, uint16_t* raw);
/** Power-down mode on or off. */
bool light_sensor_sleep(LightSensor* sensor, bool sleep);

#ifdef __cplusplus
}
#endif
