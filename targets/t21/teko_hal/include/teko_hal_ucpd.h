#pragma once

// UCPD1 as a USB Power Delivery sink: Rd on both CC lines, SOP and Hard Reset reception, DMA both ways. The
// status flags are the port's own; its interrupt routine is installed by the caller.

#include "teko_hal_interrupt.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEKO_HAL_UCPD_FLAG_TXMSGDISC (1u << 1)
#define TEKO_HAL_UCPD_FLAG_TXMSGSENT (1u << 2)
#define TEKO_HAL_UCPD_FLAG_TXMSGABT (1u << 3)
#define TEKO_HAL_UCPD_FLAG_HRSTDISC (1u << 4)
#define TEKO_HAL_UCPD_FLAG_HRSTSENT (1u << 5)
#define TEKO_HAL_UCPD_FLAG_RXORDDET (1u << 9)
#define TEKO_HAL_UCPD_FLAG_RXHRSTDET (1u << 10)
#define TEKO_HAL_UCPD_FLAG_RXOVR (1u << 11)
#define TEKO_HAL_UCPD_FLAG_RXMSGEND (1u << 12)
#define TEKO_HAL_UCPD_FLAG_RXERR (1u << 13)
#define TEKO_HAL_UCPD_FLAG_TYPECEVT1 (1u << 14)
#define TEKO_HAL_UCPD_FLAG_TYPECEVT2 (1u << 15)
/** The flags of a finished transmission, hard resets included. */
#define TEKO_HAL_UCPD_FLAGS_TX_DONE                                                                                    \
    (TEKO_HAL_UCPD_FLAG_TXMSGDISC | TEKO_HAL_UCPD_FLAG_TXMSGSENT | TEKO_HAL_UCPD_FLAG_TXMSGABT |                       \
     TEKO_HAL_UCPD_FLAG_HRSTDISC | TEKO_HAL_UCPD_FLAG_HRSTSENT)

#define TEKO_HAL_UCPD_ORDERED_SET_SOP 0u

/** CC pins analogue, UCPD and CRC clocks on, sink on both lines, SOP and Hard Reset reception, dead-battery
 * pull-downs released, two GPDMA channels for receive and transmit, Type-C event and hard-reset interrupts on
 * (the routine is not installed). */
void teko_hal_ucpd_init_sink(void);
/** Installs the port's routine at the highest priority. */
void teko_hal_ucpd_set_isr(TekoHalInterruptISR isr, void* context);

uint32_t teko_hal_ucpd_get_flags(void);
void teko_hal_ucpd_clear_flags(uint32_t flags);
/** Type-C levels (0..3) on CC1 and CC2. */
void teko_hal_ucpd_get_cc(uint8_t* cc1, uint8_t* cc2);
/** Both Type-C detectors on or off. */
void teko_hal_ucpd_set_typec_detectors(bool enabled);

/** The PHY on line 1 or 2. */
void teko_hal_ucpd_select_line(uint8_t line);
void teko_hal_ucpd_set_rx_enabled(bool enabled);
/** The interrupts of messages (sent, discarded, aborted, ordered set, message end, hard reset sent). */
void teko_hal_ucpd_set_message_interrupts(bool enabled);

/** Receive DMA into `buffer` for at most `size` bytes; stop ends it. From interrupts too. */
void teko_hal_ucpd_rx_start(void* buffer, uint32_t size);
void teko_hal_ucpd_rx_stop(void);
uint32_t teko_hal_ucpd_rx_size(void);
uint8_t teko_hal_ucpd_rx_ordered_set(void);

/** Sends an SOP message of `size` bytes from `data` (which must stay until the message is sent). From
 * interrupts too. */
void teko_hal_ucpd_tx_start(const void* data, uint32_t size);
void teko_hal_ucpd_tx_hard_reset(void);

#ifdef __cplusplus
}
#endif
