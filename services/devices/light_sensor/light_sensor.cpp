#include "light_sensor.h"

#include "light_sensor_data.h"

#include <power.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/record.h>
#include <teko_hal_i2c_config.h>
#include <teko_hal_light_sensor.h>

#include <atomic>

namespace {

constexpr const char* kTag = "LightSensor";
constexpr uint32_t kReadIntervalMs = 1000;
constexpr int kStartReadings = 5;

} // namespace

struct LightSensor {
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* timer;
    TekoState* state;
    LightSensorData data;
    bool is_alive;
    // A powered-down sensor reads darkness: those readings would pull the mean down until five after the wake.
    std::atomic<bool> is_asleep;
};

namespace {

void publish_state(LightSensor* sensor) {
    auto* value = static_cast<LightSensorState*>(teko_state_acquire(sensor->state));
    *value = sensor->data.state;
    teko_state_release(sensor->state);
}

void light_sensor_read(void* context) {
    auto* sensor = static_cast<LightSensor*>(context);
    if(sensor->is_asleep) return;
    float lux = 0;
    if(!teko_hal_light_sensor_read_lux(&teko_hal_i2c_handle_1, &lux)) {
        TEKO_LOG_E(kTag, "Failed to read light sensor");
        return;
    }
    light_sensor_data_add_measurement(&sensor->data, lux);
    publish_state(sensor);
}

bool start_sensor() {
    if(!teko_hal_light_sensor_init(&teko_hal_i2c_handle_1)) return false;
    // The first integrations prove the sensor answers; their values are not kept.
    for(int i = 0; i < kStartReadings; i++) {
        float lux;
        if(!teko_hal_light_sensor_read_lux(&teko_hal_i2c_handle_1, &lux)) return false;
    }
    return true;
}

LightSensor* light_sensor_alloc() {
    auto* sensor = new LightSensor{};
    light_sensor_data_init(&sensor->data);
    sensor->event_loop = teko_event_loop_alloc();
    sensor->timer =
        teko_event_loop_timer_alloc(sensor->event_loop, light_sensor_read, TekoEventLoopTimerTypePeriodic, sensor);
    sensor->state = teko_state_alloc(sizeof(LightSensorState));
    sensor->is_alive = start_sensor();
    if(sensor->is_alive) teko_event_loop_timer_start(sensor->timer, kReadIntervalMs);
    publish_state(sensor);
    if(!sensor->is_alive) TEKO_LOG_E(kTag, "Failed to initialize light sensor");
    return sensor;
}

} // namespace

extern "C" {

int32_t light_sensor_srv(void*) {
    // The charger shares the bus: the power service sets it up first.
    teko_record_open(RECORD_POWER);
    LightSensor* sensor = light_sensor_alloc();
    teko_record_create(RECORD_LIGHT_SENSOR, sensor);
    for(;;) teko_event_loop_run(sensor->event_loop);
}

TekoState* light_sensor_get_state(LightSensor* sensor) {
    teko_check(sensor);
    return sensor->state;
}

bool light_sensor_get_raw_data(LightSensor* sensor, LightSensorLightWavelength wavelength, uint16_t* raw) {
    teko_check(sensor);
    if(!sensor->is_alive) return false;
    if(wavelength != LightSensorLightWavelength600nm && wavelength != LightSensorLightWavelength840nm) return false;
    return teko_hal_light_sensor_read_raw(&teko_hal_i2c_handle_1, TekoHalLightSensorLightWavelength(wavelength), raw);
}

bool light_sensor_sleep(LightSensor* sensor, bool sleep) {
    teko_check(sensor);
    if(sleep) sensor->is_asleep = true;
    const bool done = teko_hal_light_sensor_sleep(&teko_hal_i2c_handle_1, sleep);
    if(!sleep) sensor->is_asleep = false;
    return done;
}

} // extern "C"
