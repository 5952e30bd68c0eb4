// The light-sensor functions choose the sensor's channel by wavelength.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_i2c.h>
#include <teko_hal_light_sensor.h>

#include <sim_gpio.h>
#include <sim_i2c.h>
#include <sim_test.h>

namespace {

// Answers every register read with the register number and its successor (DATA0 0x14 reads 0x1514).
struct Sensor {
    uint8_t pointer = 0;
    bool first = false;
    static const SimI2cDevice* ops() {
        static const SimI2cDevice device = {
            [](void* c, bool read) {
                if(!read) static_cast<Sensor*>(c)->first = true;
                return true;
            },
            [](void* c, uint8_t byte) {
                auto* s = static_cast<Sensor*>(c);
                if(s->first) s->pointer = byte & 0x1F;
                s->first = false;
                return true;
            },
            [](void* c) { return static_cast<Sensor*>(c)->pointer++; },
            nullptr,
        };
        return &device;
    }
};

TEST(HalLightSensor, WavelengthSelectsTheChannel) {
    hal_test::power_on_models();
    sim_cpu_set_core_clock_hz(160000000);
    sim_gpio_reset();
    sim_i2c_reset(&sim_i2c1);
    teko_hal_bus_init_early();
    static Sensor sensor;
    sim_i2c_attach(&sim_i2c1, 0x52, Sensor::ops(), &sensor);
    sim_test::run([] {
        teko_hal_i2c_init_early();
        const struct {
            int wavelength;
            bool ok;
            uint16_t value;
        } cases[] = {
            {TekoHalLightSensorLightWavelength600nm, true, 0x1514},
            {TekoHalLightSensorLightWavelength840nm, true, 0x1716},
            {2, false, 0xAAAA},
        };
        for(const auto& c : cases) {
            uint16_t value = 0xAAAA;
            EXPECT_EQ(teko_hal_light_sensor_read_raw(&teko_hal_i2c_handle_1,
                                                     TekoHalLightSensorLightWavelength(c.wavelength), &value),
                      c.ok);
            EXPECT_EQ(value, c.value) << c.wavelength;
        }
        teko_hal_i2c_deinit_early();
    });
}

} // namespace
