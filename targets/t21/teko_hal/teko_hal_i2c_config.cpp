/*
 * Defines the first I2C bus and its handle, with the callbacks that power them up and down around
 * acquire and release. The bus callback looks after the mutex and the peripheral clock, the handle
 * callback after the pins and the controller settings. The init event must come before any lock,
 * because it creates the mutex.
 */
#include "teko_hal_i2c_config.h"

#include "teko_hal_bus.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/mutex.h>

namespace {

// Fast mode, about 400 kHz from the 160 MHz kernel clock.
constexpr uint32_t kTiming = 0x10F02A89;
constexpr uint8_t kKernelClockPeripheralBus = 0;

// Null before the init event and again after deinit.
TekoMutex* teko_hal_i2c_bus_1_mutex = nullptr;

} // namespace

extern "C" {

TekoHalI2cBus teko_hal_i2c_bus_1 = {
    .i2c = I2C1,
    .current_handle = nullptr,
    .callback = teko_hal_i2c_bus_1_event,
};

TekoHalI2cBusHandle teko_hal_i2c_handle_1 = {
    .bus = &teko_hal_i2c_bus_1,
    .callback = teko_hal_i2c_bus_handle_1_event,
};

void teko_hal_i2c_bus_1_event(TekoHalI2cBus* bus, TekoHalI2cBusEvent event) {
    switch(event) {
    case TekoHalI2cBusEventInit:
        teko_hal_i2c_bus_1_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
        bus->current_handle = nullptr;
        break;
    case TekoHalI2cBusEventDeinit:
        teko_mutex_free(teko_hal_i2c_bus_1_mutex);
        teko_hal_i2c_bus_1_mutex = nullptr;
        break;
    case TekoHalI2cBusEventLock:
        teko_check(teko_mutex_acquire(teko_hal_i2c_bus_1_mutex, TekoWaitForever) == TekoStatusOk);
        break;
    case TekoHalI2cBusEventUnlock:
        teko_check(teko_mutex_release(teko_hal_i2c_bus_1_mutex) == TekoStatusOk);
        break;
    case TekoHalI2cBusEventActivate: {
        TEKO_CRITICAL_ENTER();
        // The clock has to run before the handle's callback writes the controller's registers.
        teko_hal_bus_enable(TekoHalBusI2C1);
        sim_i2c_set_kernel_clock(bus->i2c, kKernelClockPeripheralBus);
        TEKO_CRITICAL_EXIT();
        break;
    }
    case TekoHalI2cBusEventDeactivate:
        // By now the handle's callback has already disabled the controller.
        teko_hal_bus_disable(TekoHalBusI2C1);
        break;
    }
}

void teko_hal_i2c_bus_handle_1_event(TekoHalI2cBusHandle* handle, TekoHalI2cBusHandleEvent event) {
    I2C_TypeDef* i2c = handle->bus->i2c;
    if(event == TekoHalI2cBusHandleEventActivate) {
        // Devices on an I2C line may only pull it low, hence open drain. With no internal pull,
        // the high level has to come from pull-ups on the board.
        teko_hal_gpio_init_ex(&gpio_i2c_sda, GpioModeAltFunctionOpenDrain, GpioPullNo, GpioSpeedLow, GpioAltFn4I2C1);
        teko_hal_gpio_init_ex(&gpio_i2c_scl, GpioModeAltFunctionOpenDrain, GpioPullNo, GpioSpeedLow, GpioAltFn4I2C1);
        // The timing may be changed only while the controller is disabled.
        sim_i2c_set_enabled(i2c, false);
        sim_i2c_set_timing(i2c, kTiming);
        sim_i2c_set_options(i2c, false, false, false);
        sim_i2c_set_enabled(i2c, true);
    } else {
        sim_i2c_set_enabled(i2c, false);
        // Latched high, so the lines do not glitch low when the pins go back to analog.
        teko_hal_gpio_write(&gpio_i2c_sda, true);
        teko_hal_gpio_write(&gpio_i2c_scl, true);
        teko_hal_gpio_init_simple(&gpio_i2c_sda, GpioModeAnalog);
        teko_hal_gpio_init_simple(&gpio_i2c_scl, GpioModeAnalog);
    }
}

} // extern "C"
