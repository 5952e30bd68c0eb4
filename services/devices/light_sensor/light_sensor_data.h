#pragma once

// The samples behind the light level, apart from the sensor so that the arithmetic can be checked alone.

#include "light_sensor.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LIGHT_SENSOR_MEASUREMENTS 5u
#define LIGHT_SENSOR_LUX_MIN 1.0f
#define LIGHT_SENSOR_LUX_MAX 10000.0f

typedef struct {
    float measurements[LIGHT_SENSOR_MEASUREMENTS];
    uint8_t measurement_index;
    LightSensorState state;
} LightSensorData;

/** Every sample, the mean and the instant value at 1 lux, level 0. */
void light_sensor_data_init(LightSensorData* data);
void light_sensor_data_add_measurement(LightSensorData* data, float lux);

#ifdef __cplusplus
}
#endif
