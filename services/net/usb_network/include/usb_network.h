#pragma once

// The USB network function's service: the record "usb_network" and its up/down state.

#include <core/state.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_USB_NETWORK "usb_network"

typedef struct UsbNetwork UsbNetwork;

typedef enum {
    UsbNetworkStateUnknown = 0,
    UsbNetworkStateDown = 1,
    UsbNetworkStateUp = 2,
} UsbNetworkState;

/** Service body of "USBSrv": never returns. */
int32_t usb_srv(void* context);

/** Waits for "network", builds the service object (once) and publishes "usb_network". */
void usb_network_init(void);

/** The state cell (one UsbNetworkState). */
TekoState* usb_network_get_state(UsbNetwork* usb_network);

#ifdef __cplusplus
}
#endif
