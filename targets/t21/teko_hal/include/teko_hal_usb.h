#pragma once

// Bring-up of the high-speed USB PHY and the OTG_HS controller; the USB device stack connects and runs it.

#include "teko_hal_interrupt.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Late set-up: PHY, supply and boosters, core reset, session forced valid, soft-disconnected. Failures are
 * logged and leave the controller down. */
void teko_hal_usb_init(void);
/** Installs (or with null removes) the controller's interrupt routine at priority Normal. */
void teko_hal_usb_set_irq(TekoHalInterruptISR isr, void* context);

#ifdef __cplusplus
}
#endif
