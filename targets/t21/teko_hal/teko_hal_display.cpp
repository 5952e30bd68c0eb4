/*
 * Drives the front display's power line and watches the same pin for edges. The pin must be
 * initialised first; a callback is then attached, and it stays masked until the interrupt is
 * enabled.
 */
#include "teko_hal_display.h"

#include "teko_hal_resources_pins.h"

extern "C" {

void teko_hal_display_power_pin_init(void) {
    // Edge triggers first: the output mode that follows keeps them while the line is masked.
    teko_hal_gpio_init(&gpio_front_display_power_en, GpioModeInterruptRiseFall, GpioPullUp, GpioSpeedLow);
    teko_hal_gpio_init(&gpio_front_display_power_en, GpioModeOutputOpenDrain, GpioPullUp, GpioSpeedLow);
}

bool teko_hal_display_power_pin_read(void) {
    return teko_hal_gpio_read(&gpio_front_display_power_en);
}

void teko_hal_display_power_enable(void) {
    // The pin is open drain, so true releases the line for the pull-up to raise, while false pulls
    // it low.
    teko_hal_gpio_write(&gpio_front_display_power_en, true);
}

void teko_hal_display_power_disable(void) {
    teko_hal_gpio_write(&gpio_front_display_power_en, false);
}

void teko_hal_display_power_pin_attach_callback(GpioExtiCallback callback, void* context) {
    teko_hal_gpio_add_int_callback(&gpio_front_display_power_en, callback, context);
    // Masked again at once, so attaching alone does not leave the callback active.
    teko_hal_gpio_disable_int_callback(&gpio_front_display_power_en);
}

void teko_hal_display_power_pin_interrupt_enable(void) {
    teko_hal_gpio_enable_int_callback(&gpio_front_display_power_en);
}

void teko_hal_display_power_pin_interrupt_disable(void) {
    teko_hal_gpio_disable_int_callback(&gpio_front_display_power_en);
}

} // extern "C"
