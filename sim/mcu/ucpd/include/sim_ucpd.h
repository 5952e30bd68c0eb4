#pragma once

// UCPD1 of the simulated chip, the USB Type-C port's controller, as a sink: Rd on both CC lines, the level the
// far end's Rp shows on each (0 none, 1 default USB, 2 1.5 A, 3 3.0 A), and Power Delivery messages on the line
// the PHY is set to. A message takes its time on the wire (BMC at 300 kbit/s: preamble, ordered set, 4b5b data
// with CRC, end of packet); the bytes to send are taken from the DMA request UCPD1 TX when the message leaves
// the wire, received bytes are offered on UCPD1 RX as they arrive. Flags in the status word raise interrupt
// line 106 when their bit of the interrupt mask is set. The far end is a peer model on the board side.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_UCPD_IRQN 106u

/* Status word (SR) and interrupt mask (IMR); flags clear through sim_ucpd_clear (ICR). */
#define SIM_UCPD_SR_TXMSGDISC (1u << 1) /**< a send was refused: the port was busy */
#define SIM_UCPD_SR_TXMSGSENT (1u << 2)
#define SIM_UCPD_SR_TXMSGABT (1u << 3)
#define SIM_UCPD_SR_HRSTDISC (1u << 4)
#define SIM_UCPD_SR_HRSTSENT (1u << 5)
#define SIM_UCPD_SR_RXORDDET (1u << 9)
#define SIM_UCPD_SR_RXHRSTDET (1u << 10)
#define SIM_UCPD_SR_RXOVR (1u << 11)
#define SIM_UCPD_SR_RXMSGEND (1u << 12)
#define SIM_UCPD_SR_RXERR (1u << 13)
#define SIM_UCPD_SR_TYPECEVT1 (1u << 14)
#define SIM_UCPD_SR_TYPECEVT2 (1u << 15)
#define SIM_UCPD_SR_FLAGS 0xFE3Eu

/** Ordered sets (RX_ORDSET codes, TX_ORDSET choice). */
typedef enum {
    SimUcpdOrderedSetSop = 0,
    SimUcpdOrderedSetSop1 = 1,
    SimUcpdOrderedSetSop2 = 2,
    SimUcpdOrderedSetHardReset = 7, /**< reported through RXHRSTDET, never as a message */
} SimUcpdOrderedSet;

/** Reception enables per ordered set (RXORDSETEN). */
#define SIM_UCPD_RXORDSET_SOP (1u << 0)
#define SIM_UCPD_RXORDSET_HARD_RESET (1u << 3)

typedef struct {
    bool enabled; /**< UCPDEN */
    bool sink; /**< Rd presented on both lines */
    uint8_t phy_line; /**< 0 none, 1 CC1, 2 CC2 (PHYCCSEL) */
    bool rx_enabled; /**< PHYRXEN */
    uint32_t rx_ordsets; /**< SIM_UCPD_RXORDSET_* */
    bool rx_dma; /**< RXDMAEN */
    bool tx_dma; /**< TXDMAEN */
    bool cc1_detector; /**< not CC1TCDIS */
    bool cc2_detector; /**< not CC2TCDIS */
} SimUcpdConfig;

void sim_ucpd_set_config(const SimUcpdConfig* config);
void sim_ucpd_get_config(SimUcpdConfig* config);
void sim_ucpd_set_interrupt_mask(uint32_t imr);
uint32_t sim_ucpd_get_interrupt_mask(void);
uint32_t sim_ucpd_get_status(void);
void sim_ucpd_clear(uint32_t flags);
/** Type-C level seen on a line (TYPEC_VSTATE_CCx), 0..3; 0 on a line without Rd. */
uint8_t sim_ucpd_cc_level(uint8_t line);
/** Ordered set and size of the last received message. */
uint8_t sim_ucpd_rx_ordered_set(void);
uint32_t sim_ucpd_rx_size(void);
/** TXSEND: a message of `size` bytes with the ordered set, its bytes taken from the DMA as it leaves. Refused
 * (TXMSGDISC) while another send or a hard reset is on the wire. */
void sim_ucpd_send(uint8_t ordered_set, uint32_t size);
/** TXHRST. */
void sim_ucpd_send_hard_reset(void);
bool sim_ucpd_is_transmitting(void);
/** Sends refused because the port was busy, since power-on. */
uint32_t sim_ucpd_refused_sends(void);

/* ---- the far end of the cable ---- */
typedef struct {
    void (*message)(uint8_t ordered_set, const uint8_t* data, uint32_t size, void* context);
    void (*hard_reset)(void* context);
} SimUcpdPeer;
void sim_ucpd_connect_peer(const SimUcpdPeer* peer, void* context);
/** Rp levels on the two lines (0 none). */
void sim_ucpd_peer_set_cc(uint8_t cc1, uint8_t cc2);
/** A message from the far end on its line; it reaches the port after its time on the wire and is received only
 * while the PHY listens on that line for that ordered set. */
void sim_ucpd_peer_send(uint8_t ordered_set, const uint8_t* data, uint32_t size);
void sim_ucpd_peer_send_hard_reset(void);
/** Wire time of a message of `size` bytes, ns. */
uint64_t sim_ucpd_wire_ns(uint32_t size);

void sim_ucpd_power_on(void);

#ifdef __cplusplus
}
#endif
