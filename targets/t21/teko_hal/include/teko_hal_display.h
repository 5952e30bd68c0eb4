#pragma once

// The front display's power-enable line (PB12): open drain with a pull-up, watched for both edges, so the
// display's supply can pull it low too and be seen doing so.

#include <stdbool.h>

#include "teko_hal_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

void teko_hal_display_power_pin_init(void);
bool teko_hal_display_power_pin_read(void);
/** Lets the line go high: supply on. */
void teko_hal_display_power_enable(void);
/** Drives the line low: supply off. */
void teko_hal_display_power_disable(void);
/** Registers the edge callback (interrupt context); the line stays masked until enabled. */
void teko_hal_display_power_pin_attach_callback(GpioExtiCallback callback, void* context);
void teko_hal_display_power_pin_interrupt_enable(void);
void teko_hal_display_power_pin_interrupt_disable(void);

#ifdef __cplusplus
}
#endif
