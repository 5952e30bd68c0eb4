#pragma once

// Shared by the chip drivers' tests: the board from power-on with the buses' early set-up, bodies run as tasks.

#include <hal_test.h>

#include <teko_hal_bus.h>
#include <teko_hal_i2c.h>
#include <teko_hal_spi.h>

#include <sim_gpio.h>
#include <sim_i2c.h>
#include <sim_spi.h>
#include <sim_test.h>

#include <functional>

namespace driver_test {

class Board : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override {
        hal_test::power_on_models();
        sim_cpu_set_core_clock_hz(160000000);
        sim_gpio_reset();
        sim_i2c_reset(&sim_i2c1);
        sim_spi_reset(&sim_spi1);
        teko_hal_bus_init_early();
    }
};

// Runs `body` with the I2C bus set up; `held` also acquires it around the body.
inline void on_i2c(std::function<void(TekoHalI2cBusHandle*)> body, bool held) {
    sim_test::run([&] {
        teko_hal_i2c_init_early();
        if(held) teko_hal_i2c_acquire(&teko_hal_i2c_handle_1);
        body(&teko_hal_i2c_handle_1);
        if(held) teko_hal_i2c_release(&teko_hal_i2c_handle_1);
        teko_hal_i2c_deinit_early();
    });
}

} // namespace driver_test
