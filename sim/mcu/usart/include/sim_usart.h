#pragma once

// USARTs of the simulated chip. Each has a transmit and a receive FIFO (8 bytes in FIFO mode, 1 otherwise),
// an RTS output and a CTS input, and a baud derived from its kernel clock, prescaler, divider and
// oversampling. A byte written to the transmitter reaches the peer on the far end one character time (10
// bits, 8N1) later in simulated time; bytes the peer sends arrive with the peer's baud, and a baud that
// differs from the receiver's gives a noise error (a small difference, byte kept) or a framing error (a large
// one, byte garbled). With DMA requests enabled the port feeds and drains the GPDMA channels of its request
// lines.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimUsart SimUsart;
extern SimUsart sim_usart1, sim_usart2, sim_usart3, sim_uart4, sim_uart5, sim_usart6;

/* CR1 */
#define SIM_USART_CR1_UE (1u << 0)
#define SIM_USART_CR1_RE (1u << 2)
#define SIM_USART_CR1_TE (1u << 3)
#define SIM_USART_CR1_RXNEIE (1u << 5)
#define SIM_USART_CR1_TCIE (1u << 6)
#define SIM_USART_CR1_TXEIE (1u << 7)
#define SIM_USART_CR1_PEIE (1u << 8)
#define SIM_USART_CR1_PS (1u << 9)
#define SIM_USART_CR1_PCE (1u << 10)
#define SIM_USART_CR1_M0 (1u << 12)
#define SIM_USART_CR1_OVER8 (1u << 15)
#define SIM_USART_CR1_M1 (1u << 28)
#define SIM_USART_CR1_FIFOEN (1u << 29)
/* CR2 */
#define SIM_USART_CR2_STOP_SHIFT 12u
#define SIM_USART_CR2_STOP_MASK (3u << 12)
#define SIM_USART_CR2_ABREN (1u << 20)
#define SIM_USART_CR2_ABRMOD_SHIFT 21u
#define SIM_USART_CR2_ABRMOD_MASK (3u << 21)
/* CR3 */
#define SIM_USART_CR3_EIE (1u << 0)
#define SIM_USART_CR3_DMAR (1u << 6)
#define SIM_USART_CR3_DMAT (1u << 7)
#define SIM_USART_CR3_RTSE (1u << 8)
#define SIM_USART_CR3_CTSE (1u << 9)
#define SIM_USART_CR3_TXFTCFG_SHIFT 29u
#define SIM_USART_CR3_RXFTCFG_SHIFT 25u
/* ISR */
#define SIM_USART_ISR_PE (1u << 0)
#define SIM_USART_ISR_FE (1u << 1)
#define SIM_USART_ISR_NE (1u << 2)
#define SIM_USART_ISR_ORE (1u << 3)
#define SIM_USART_ISR_RXNE (1u << 5) /**< RXFNE in FIFO mode: the receive FIFO holds a byte */
#define SIM_USART_ISR_TC (1u << 6)
#define SIM_USART_ISR_TXE (1u << 7) /**< TXFNF in FIFO mode: the transmit FIFO has room */
#define SIM_USART_ISR_CTS (1u << 10)
#define SIM_USART_ISR_ABRE (1u << 14)
#define SIM_USART_ISR_ABRF (1u << 15)
#define SIM_USART_ISR_TEACK (1u << 21)
#define SIM_USART_ISR_REACK (1u << 22)
#define SIM_USART_ISR_TXFE (1u << 23) /**< the transmit FIFO is empty */
#define SIM_USART_ICR_MASK                                                                                             \
    (SIM_USART_ISR_PE | SIM_USART_ISR_FE | SIM_USART_ISR_NE | SIM_USART_ISR_ORE | SIM_USART_ISR_TC)
/* RQR */
#define SIM_USART_RQR_ABRRQ (1u << 0)
#define SIM_USART_RQR_RXFRQ (1u << 3)
#define SIM_USART_RQR_TXFRQ (1u << 4)

void sim_usart_write_cr1(SimUsart* usart, uint32_t value);
uint32_t sim_usart_read_cr1(const SimUsart* usart);
void sim_usart_write_cr2(SimUsart* usart, uint32_t value);
uint32_t sim_usart_read_cr2(const SimUsart* usart);
void sim_usart_write_cr3(SimUsart* usart, uint32_t value);
uint32_t sim_usart_read_cr3(const SimUsart* usart);
void sim_usart_write_brr(SimUsart* usart, uint32_t value);
uint32_t sim_usart_read_brr(const SimUsart* usart);
/** Prescaler index 0..11 (÷1, 2, 4, 6, 8, 10, 12, 16, 32, 64, 128, 256). */
void sim_usart_write_presc(SimUsart* usart, uint32_t value);
uint32_t sim_usart_read_presc(const SimUsart* usart);
uint32_t sim_usart_read_isr(const SimUsart* usart);
/** Write-one-to-clear of PE, FE, NE, ORE and TC. */
void sim_usart_write_icr(SimUsart* usart, uint32_t mask);
void sim_usart_write_rqr(SimUsart* usart, uint32_t mask);
void sim_usart_write_tdr(SimUsart* usart, uint8_t byte);
/** Takes the oldest received byte (0 when the FIFO is empty). */
uint8_t sim_usart_read_rdr(SimUsart* usart);

/** Kernel clock of the port (default 160 MHz). */
void sim_usart_set_kernel_clock_hz(SimUsart* usart, uint32_t hz);
/** Baud the registers give (0 while the divider is below 16). */
uint32_t sim_usart_get_baud(const SimUsart* usart);

/* ---- the far end ---- */
typedef struct {
    /** A byte left the port's transmitter (end of its stop bit), sent at `baud`. Device context. */
    void (*on_byte)(void* context, uint8_t byte, uint32_t baud);
    /** The port's RTS output changed; `ready` means the port takes bytes. Device context. */
    void (*on_rts)(void* context, bool ready);
    void* context;
    /** The last byte of a run (sim_usart_peer_send_run) has arrived. Device context. */
    void (*on_run_done)(void* context);
    /** A run was cut short because the firmware changed the port or its DMA channel: `delivered` bytes of it have
     * arrived, the next one is on the wire and ends at `next_end_ns`; the peer sends it and the rest itself, as
     * bytes of its own. Device context. */
    void (*on_run_cut)(void* context, size_t delivered, uint64_t next_end_ns);
    /** Bytes the port hands over late, in order, after sim_usart_peer_set_framing (null: each through on_byte).
     * Device context. */
    void (*on_bytes)(void* context, const uint8_t* bytes, size_t size, uint32_t baud);
} SimUsartPeer;

void sim_usart_attach_peer(SimUsart* usart, const SimUsartPeer* peer);
/** The time of one character (start, eight data bits, stop) at `baud`: a peer paces its bytes by it, as the port's
 * runs do. */
uint64_t sim_usart_char_ns(uint32_t baud);
/** A byte from the peer, whose stop bit ends now, sent at `baud`. */
void sim_usart_peer_send(SimUsart* usart, uint8_t byte, uint32_t baud);
/** The peer starts sending `size` bytes back to back at `baud` now (the first one's stop bit ends a character
 * later). The port takes as many as it can receive without any register, flag, line or interrupt changing before
 * the last of them (the receive FIFO empty and a DMA channel taking them), paces them itself and works out what
 * each did only when the firmware looks; returns that count, 0 when the peer must send byte by byte. The peer
 * waits for on_run_done (or on_run_cut) before it sends anything else. */
size_t sim_usart_peer_send_run(SimUsart* usart, const uint8_t* bytes, size_t size, uint32_t baud);
/** The peer stopped sending: bytes of its run that have not arrived yet are lost. */
void sim_usart_peer_cancel_run(SimUsart* usart);
/** From now the peer acts only on the last byte of each `frame_bytes` it receives (the first frame counted from
 * now): the port may then hand it the others late, all at once before that last one, and needs no event per
 * character. 0 (the default at attach): every byte reaches on_byte at the end of its stop bit. Bytes the port
 * still owes the peer are handed to it before this returns, so call it before the peer changes how it takes them. */
void sim_usart_peer_set_framing(SimUsart* usart, size_t frame_bytes);
/** RTS as the peer sees it: true when the port takes bytes (always true without RTS flow control). */
bool sim_usart_rts_ready(const SimUsart* usart);
/** The peer's RTS on the port's CTS input: true lets the transmitter send (when CTS flow control is on). */
void sim_usart_set_cts(SimUsart* usart, bool clear_to_send);

/** A peer that writes every byte the port sends to the file descriptor, a line at a time (a console). */
void sim_usart_attach_output(SimUsart* usart, int fd);
/** Also hands each line an attached output writes to `tap` (null: none), on the thread that writes it. */
void sim_usart_set_output_tap(SimUsart* usart, void (*tap)(void* context, const char* text, size_t size),
                              void* context);
/** Hands every byte still on its way out (shift register and transmit FIFO) to the peer at once and writes out
 * an attached output's unfinished line: for the end of a run, when the wire will not get the time. */
void sim_usart_drain(SimUsart* usart);

/** Runs on (the default), or every character an event of its own: the pace the runs must match, for tests. */
void sim_usart_set_runs(bool on);

/** Bytes dropped on a full receive FIFO since the reset. */
uint32_t sim_usart_get_overrun_count(const SimUsart* usart);
/** Everything as after reset, the peer detached, CTS clear to send. */
void sim_usart_reset(SimUsart* usart);

#ifdef __cplusplus
}
#endif
