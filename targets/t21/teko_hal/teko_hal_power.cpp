/*
 * Resets the main chip or the co-processor, and keeps a count of reasons to stay awake. Code that
 * must hold off sleep pairs an enter call with an exit call, and sleep is reported available while
 * the count is zero.
 */
#include "teko_hal_power.h"

#include "teko_hal_cortex.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/kernel.h>

namespace {

TekoHalPower g_power;

constexpr uint32_t kResetPulseMs = 20;
constexpr uint32_t kBootloaderHoldMs = 150;

} // namespace

extern "C" {

void teko_hal_power_reset(void) {
    teko_hal_cortex_system_reset();
}

// The co-processor samples SWO as it leaves reset: held low, it starts its bootloader.
void teko_hal_power_reset_917(bool to_dfu) {
    teko_check(!teko_kernel_is_irq_or_masked());
    // Both levels are written before the pins become outputs, so neither line dips and starts an
    // unwanted reset.
    teko_hal_gpio_write(&gpio_917_swo, true);
    teko_hal_gpio_write(&gpio_917_rst, true);
    teko_hal_gpio_init_simple(&gpio_917_swo, GpioModeOutputPushPull);
    teko_hal_gpio_init_simple(&gpio_917_rst, GpioModeOutputPushPull);
    if(to_dfu) teko_hal_gpio_write(&gpio_917_swo, false);
    teko_hal_gpio_write(&gpio_917_rst, false);
    teko_delay_ms(kResetPulseMs);
    teko_hal_gpio_write(&gpio_917_rst, true);
    // SWO must still be driven low after RST rises, so the release of both pins waits out this
    // hold.
    if(to_dfu) teko_delay_ms(kBootloaderHoldMs);
    teko_hal_gpio_init_simple(&gpio_917_swo, GpioModeAnalog);
    teko_hal_gpio_init_simple(&gpio_917_rst, GpioModeAnalog);
}

void teko_hal_power_insomnia_enter(void) {
    TEKO_CRITICAL_ENTER();
    teko_check(g_power.insomnia < UINT8_MAX);
    g_power.insomnia++;
    TEKO_CRITICAL_EXIT();
}

void teko_hal_power_insomnia_exit(void) {
    TEKO_CRITICAL_ENTER();
    teko_check(g_power.insomnia > 0);
    g_power.insomnia--;
    TEKO_CRITICAL_EXIT();
}

bool teko_hal_power_sleep_available(void) {
    return g_power.insomnia == 0;
}

} // extern "C"
