#pragma once

// Between the device core and its network function.

#include "usb_dcd.h"
#include "usb_device.h"

namespace usbd {

const UsbDcd* dcd();
/** Runs `func(param)` on the stack's task (at once when already there). */
void run_in_task(void (*func)(void* param), void* param);
bool in_task();

// Network function, driven by the core.
void ncm_reset();
/** Binds to the NCM interfaces of the configuration (`config` points to `length` bytes). */
void ncm_open(const uint8_t* config, uint16_t length);
/** A class request to one of its interfaces, or a control stage of one. False stalls. */
bool ncm_control(uint8_t rhport, uint8_t stage, const UsbSetup* request);
/** False when the interface is not the function's or the alternate does not exist. */
bool ncm_set_interface(uint8_t interface, uint8_t alternate);
bool ncm_get_interface(uint8_t interface, uint8_t* alternate);
/** True when `ep` belongs to the function. */
bool ncm_xfer_complete(uint8_t ep, uint32_t length);

} // namespace usbd
