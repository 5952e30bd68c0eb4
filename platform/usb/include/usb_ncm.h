#pragma once

// CDC-NCM network function: 16-bit transfer blocks both ways, one Ethernet frame per callback.

#include "usb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Largest transfer block each way (also announced in the block parameters). */
#define USB_NCM_NTB_MAX_SIZE 8192u
/** Largest Ethernet frame carried (the segment size of the function's descriptor). */
#define USB_NCM_MAX_SEGMENT 1514u

/** True when the data interface is active and a frame of `size` bytes can be queued now. */
bool tud_network_can_xmit(uint16_t size);
/** Queues one frame: tud_network_xmit_cb(dst, ref, arg) copies it and returns its length. Any thread. */
void tud_network_xmit(void* ref, uint16_t arg);
/** The application is done with the frame of the last tud_network_recv_cb; the next one may come. Any thread. */
void tud_network_recv_renew(void);

/* ---- application callbacks (weak defaults drop every frame) ---- */
/** One received frame; the buffer stays valid until tud_network_recv_renew. */
bool tud_network_recv_cb(const uint8_t* src, uint16_t size);
uint16_t tud_network_xmit_cb(uint8_t* dst, void* ref, uint16_t arg);
/** Data interface activated (alternate setting 1) or deactivated; optional. */
void tud_network_link_state_cb(bool up);

#ifdef __cplusplus
}
#endif
