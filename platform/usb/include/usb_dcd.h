#pragma once

// Controller side of the device stack: a controller driver registers its operations for a port and reports bus
// events; the stack moves them from the interrupt to its task.

#include "usb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    UsbDcdEventBusReset = 1, /**< `speed` is the negotiated speed */
    UsbDcdEventSetup, /**< `setup` holds the 8 bytes of a SETUP packet on endpoint 0 */
    UsbDcdEventXferComplete, /**< a transfer on `ep` ended with `length` bytes moved */
    UsbDcdEventSuspend,
    UsbDcdEventResume,
    UsbDcdEventUnplugged,
    UsbDcdEventDeferred, /**< internal: run `func(param)` in the stack's task */
} UsbDcdEventType;

typedef struct {
    UsbDcdEventType type;
    uint8_t rhport;
    uint8_t ep;
    UsbSpeed speed;
    uint32_t length;
    UsbSetup setup;
    void (*func)(void* param);
    void* param;
} UsbDcdEvent;

typedef struct {
    void (*init)(void* context);
    void (*connect)(void* context); /**< pull-up on: the host may see the device */
    void (*disconnect)(void* context);
    /** Called from the interrupt: report every pending controller event through usb_dcd_event_post. */
    void (*int_handler)(void* context);
    void (*set_address)(void* context, uint8_t address);
    bool (*edpt_open)(void* context, uint8_t ep, UsbXferType type, uint16_t max_packet);
    void (*edpt_close_all)(void* context); /**< every endpoint except 0 */
    /** Starts one transfer; the buffer stays the caller's until its completion event. */
    bool (*edpt_xfer)(void* context, uint8_t ep, uint8_t* buffer, uint32_t length);
    void (*edpt_stall)(void* context, uint8_t ep);
    void (*edpt_clear_stall)(void* context, uint8_t ep);
    void* context;
} UsbDcd;

/** Attaches a controller driver to a port; must happen before the stack initialises the port. */
void usb_dcd_register(uint8_t rhport, const UsbDcd* dcd);
/** Queues a controller event for the stack's task (from the interrupt when `in_isr`). */
void usb_dcd_event_post(const UsbDcdEvent* event, bool in_isr);

#ifdef __cplusplus
}
#endif
