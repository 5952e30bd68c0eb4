#pragma once

// Pin ports and the pin-interrupt lines; the board's pins are in teko_hal_resources_pins.h.

#ifdef __cplusplus
extern "C" {
#endif

/** Clocks GPIO ports A to J and enables EXTI0 to EXTI15 in the interrupt controller at priority 10. */
void teko_hal_resources_init_early(void);
/** Stops the clocks of ports A to J. */
void teko_hal_resources_deinit_early(void);

#ifdef __cplusplus
}
#endif
