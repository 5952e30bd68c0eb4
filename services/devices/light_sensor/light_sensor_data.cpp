#include "light_sensor_data.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// 15 / ln(10000): 10000 lux is level 15.
constexpr float kLevelScale = 1.6286043f;
// A level falls once the scaled mean is this far below it, and rises only at the next whole level.
constexpr float kHysteresis = 1.0f / 30.0f;
// The logarithm of a whole level's lux comes back a few ulps below the level in float.
constexpr float kFloorSlack = 1e-4f;

} // namespace

extern "C" void light_sensor_data_init(LightSensorData* data) {
    *data = {};
    std::fill(std::begin(data->measurements), std::end(data->measurements), LIGHT_SENSOR_LUX_MIN);
    data->state.lux = {LIGHT_SENSOR_LUX_MIN, LIGHT_SENSOR_LUX_MIN};
}

extern "C" void light_sensor_data_add_measurement(LightSensorData* data, float lux) {
    // NaN fails both comparisons and would poison the mean for five samples.
    if(!(lux > LIGHT_SENSOR_LUX_MIN)) lux = LIGHT_SENSOR_LUX_MIN;
    lux = std::min(lux, LIGHT_SENSOR_LUX_MAX);
    data->state.lux.instant = lux;
    data->measurements[data->measurement_index] = lux;
    data->measurement_index = uint8_t((data->measurement_index + 1) % LIGHT_SENSOR_MEASUREMENTS);
    float sum = 0;
    for(float m : data->measurements) sum += m;
    const float mean = sum / LIGHT_SENSOR_MEASUREMENTS;
    data->state.lux.mean = mean;
    const float a = std::log(mean) * kLevelScale;
    if(std::fabs(a - float(data->state.level.val)) > kHysteresis) {
        data->state.level.val = uint8_t(std::clamp(std::floor(a + kFloorSlack), 0.0f, 15.0f));
    }
}
