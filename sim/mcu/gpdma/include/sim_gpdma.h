#pragma once

// General-purpose DMA controller of the simulated microcontroller: 16 channels, each with a control word, a status
// word with the hardware's flags, a transfer configuration and a remaining-bytes count. Memory-to-memory channels
// copy on their own once enabled (after a transfer time); peripheral channels move bytes when the peripheral model
// offers or asks for them on the channel's request line. Flags whose interrupt is enabled raise the channel's
// line. The model writes firmware buffers from device context, as a DMA controller does.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_GPDMA_CHANNELS 16u

/** Interrupt line of a channel: 29..36 for channels 0..7, 80..87 for 8..15. */
#define SIM_GPDMA_IRQN(channel) ((channel) < 8u ? 29u + (channel) : 72u + (channel))

/* Control word (CCR). */
#define SIM_GPDMA_CCR_EN (1u << 0)
#define SIM_GPDMA_CCR_RESET (1u << 1) /**< write 1: the channel stops, its flags clear, its count reloads */
#define SIM_GPDMA_CCR_SUSP (1u << 2)
#define SIM_GPDMA_CCR_TCIE (1u << 8)
#define SIM_GPDMA_CCR_HTIE (1u << 9)
#define SIM_GPDMA_CCR_DTEIE (1u << 10)
#define SIM_GPDMA_CCR_ULEIE (1u << 11)
#define SIM_GPDMA_CCR_USEIE (1u << 12)
#define SIM_GPDMA_CCR_SUSPIE (1u << 13)
#define SIM_GPDMA_CCR_TOIE (1u << 14)

/* Status word (CSR); the event flags are cleared through sim_gpdma_clear_flags (CFCR). */
#define SIM_GPDMA_CSR_IDLEF (1u << 0)
#define SIM_GPDMA_CSR_TCF (1u << 8)
#define SIM_GPDMA_CSR_HTF (1u << 9)
#define SIM_GPDMA_CSR_DTEF (1u << 10)
#define SIM_GPDMA_CSR_ULEF (1u << 11)
#define SIM_GPDMA_CSR_USEF (1u << 12)
#define SIM_GPDMA_CSR_SUSPF (1u << 13)
#define SIM_GPDMA_CSR_TOF (1u << 14)
#define SIM_GPDMA_CSR_EVENTS 0x7F00u

/** Request lines of the peripherals on this board (REQSEL). Memory-to-memory channels use none. */
typedef enum {
    SimGpdmaRequestNone = 0,
    SimGpdmaRequestUsart1Rx,
    SimGpdmaRequestUsart1Tx,
    SimGpdmaRequestUsart2Rx,
    SimGpdmaRequestUsart2Tx,
    SimGpdmaRequestUsart6Rx,
    SimGpdmaRequestUsart6Tx,
    SimGpdmaRequestSpi1Rx,
    SimGpdmaRequestSpi1Tx,
    SimGpdmaRequestSpi2Rx,
    SimGpdmaRequestSpi2Tx,
    SimGpdmaRequestSai1A,
    SimGpdmaRequestSai1B,
    SimGpdmaRequestOctospi1,
    SimGpdmaRequestI2c1Rx,
    SimGpdmaRequestI2c1Tx,
    SimGpdmaRequestUcpd1Rx,
    SimGpdmaRequestUcpd1Tx,
    SimGpdmaRequestCount,
} SimGpdmaRequest;

/** Hardware triggers (TRIGSEL): a triggered channel moves one byte per trigger event instead of on request. */
typedef enum {
    SimGpdmaTriggerNone = 0,
    SimGpdmaTriggerTim5Trgo, /**< the line timer's update event */
    SimGpdmaTriggerCount,
} SimGpdmaTrigger;

typedef enum {
    SimGpdmaDirectionMemoryToMemory = 0,
    SimGpdmaDirectionPeripheralToMemory = 1,
    SimGpdmaDirectionMemoryToPeripheral = 2,
} SimGpdmaDirection;

typedef struct {
    SimGpdmaRequest request;
    SimGpdmaDirection direction;
    const void* source; /**< memory source (ignored from a peripheral) */
    void* destination; /**< memory destination (ignored towards a peripheral) */
    bool source_increment;
    bool destination_increment;
    uint32_t block_bytes; /**< 1..65535 */
    bool circular; /**< the block restarts when done (a linked list that points at itself) */
    const struct SimGpdmaNode* link; /**< linked-list address (CLLR): loaded when a block ends; null: stop */
    SimGpdmaTrigger trigger;
} SimGpdmaConfig;

/** A linked-list item in memory: the registers a block end loads. The controller reads it when it gets there, so
 * a node that points at itself repeats its block for ever and a change to it applies from the next block. */
typedef struct SimGpdmaNode {
    const void* source;
    void* destination;
    uint32_t block_bytes;
    const struct SimGpdmaNode* next;
} SimGpdmaNode;

/** Takes the configuration only while the channel is disabled; otherwise flags a user setting error. */
void sim_gpdma_configure(uint32_t channel, const SimGpdmaConfig* config);
void sim_gpdma_get_config(uint32_t channel, SimGpdmaConfig* config);
/** Writes the control word. Setting EN with a block size of 0 flags a user setting error instead. */
void sim_gpdma_set_control(uint32_t channel, uint32_t ccr);
uint32_t sim_gpdma_get_control(uint32_t channel);
uint32_t sim_gpdma_get_status(uint32_t channel);
void sim_gpdma_clear_flags(uint32_t channel, uint32_t flags);
/** Bytes left of the current block (BNDT). */
uint32_t sim_gpdma_get_remaining(uint32_t channel);
/** Resets done through the control word since power-on. */
uint32_t sim_gpdma_get_reset_count(uint32_t channel);

/* ---- peripheral side (device models) ---- */
/** A peripheral offers received bytes on its request line; an enabled peripheral-to-memory channel of that
 * request takes as many as its block allows. Returns the bytes taken (0 when no channel serves the request). */
uint32_t sim_gpdma_peripheral_offer(SimGpdmaRequest request, const void* data, uint32_t size);
/** A peripheral asks for bytes to send; an enabled memory-to-peripheral channel of that request gives at most
 * `size`. Returns the bytes given. */
uint32_t sim_gpdma_peripheral_take(SimGpdmaRequest request, void* data, uint32_t size);
/** True when an enabled, unsuspended channel serves the request. */
bool sim_gpdma_request_active(SimGpdmaRequest request);

/** Called in device context whenever a channel of the request is enabled, so a peripheral that pushes or pulls
 * data can start. One listener per request. */
typedef void (*SimGpdmaRequestListener)(SimGpdmaRequest request, uint32_t channel, void* context);
void sim_gpdma_set_request_listener(SimGpdmaRequest request, SimGpdmaRequestListener listener, void* context);

/** A peripheral that moves a run of bytes lazily (at their times, but worked out only when someone looks) brings
 * the channels of its request up to date in its settler: the model calls it, without its own lock, before software
 * reads or changes a channel of that request (`changed` false) and again after a change (`changed` true). One
 * settler per request; null removes it. */
typedef void (*SimGpdmaRequestSettler)(SimGpdmaRequest request, bool changed, void* context);
void sim_gpdma_set_request_settler(SimGpdmaRequest request, SimGpdmaRequestSettler settler, void* context);
/** Bytes the peripheral channel of `request` moves, one at a time, before anything that raises its interrupt can
 * happen, counting the byte that does (its half or block end): 0 when no channel moves them or one already asks
 * for its interrupt. */
uint32_t sim_gpdma_peripheral_quiet_room(SimGpdmaRequest request);

/* ---- trigger side (timer models) ---- */
/** A trigger source fires at `first_ns` and every `period_ns` after it while `running`. Triggered channels are
 * brought up to date before the change and counted from it, so no event per trigger is needed. */
void sim_gpdma_set_trigger_timing(SimGpdmaTrigger trigger, bool running, uint64_t first_ns, uint64_t period_ns);
/** Copies the source bytes of the block a triggered memory-to-peripheral channel of `request` is sending now
 * (what the peripheral receives in one pass), at most `max`; 0 when no such channel runs. */
uint32_t sim_gpdma_triggered_block(SimGpdmaRequest request, uint8_t* out, uint32_t max);

/** Simulated time one byte takes on a memory-to-memory channel (default 10 ns). */
void sim_gpdma_set_ns_per_byte(uint32_t ns);

void sim_gpdma_power_on(void);

#ifdef __cplusplus
}
#endif
