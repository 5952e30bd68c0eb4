#pragma once

// The USB Power Delivery sink on UCPD1. It runs inside the power service: its queue is served by the power
// thread's event loop, the UCPD interrupt feeds that queue, and every contract (or fallback to the Type-C
// current) is reported with power_on_usb_pd_update.

#include <power.h>

#include <core/event_loop.h>
#include <core/message_queue.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PowerUsbPd PowerUsbPd;

typedef struct {
    uint32_t passive_mode_current; /**< mA */
    uint8_t cap_number;
    uint8_t cc_line;
    uint8_t cap_id_current;
    PowerPdCapability cap[POWER_PD_CAPS_MAX];
} PowerUsbPdCapability;

/** Not started; `pd_queue` receives the queue for the owner's event loop. Reports go to `power`. */
PowerUsbPd* power_usb_pd_alloc(Power* power, TekoMessageQueue** pd_queue);
void power_usb_pd_start(PowerUsbPd* pd);
void power_usb_pd_get_capabilities(PowerUsbPd* pd, PowerUsbPdCapability* caps);
/** Current 0 asks for the capability's maximum. */
void power_usb_pd_request_power(PowerUsbPd* pd, uint32_t voltage_mv, uint32_t current_ma);
/** The capabilities among `count` (at most 7) source power objects: fixed supplies and PPS ranges, in order,
 * each with its position; returns how many were stored. */
uint8_t power_usb_pd_parse_capabilities(const uint8_t* objects, uint8_t count, PowerPdCapability* caps);
/** The event-loop callback of the queue. */
void power_usb_pd_msg_handler(TekoEventLoopObject object, void* context);

#ifdef __cplusplus
}
#endif
