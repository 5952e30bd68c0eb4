#pragma once

// "LightSensorTest" (application id "light_sensor_test"), a debug app: the light sensor's two raw channels, the
// instant and mean lux and the light level on the back display, the raw counts read every 16 ms.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The thread body (argument ignored). */
int32_t light_sensor_test_app(void* argument);

#ifdef __cplusplus
}
#endif
