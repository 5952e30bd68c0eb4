#pragma once

// The simulated radio co-processor. It watches its reset pin (A4, pulled up on its side), boots 30 ms after
// the reset is released, asserts CTS (B4 low), echoes the handshake text byte by byte on USART1, then speaks
// in 1024-byte frames: it announces the channels it serves, sends a heartbeat every 5000 ms and hands each
// data frame to the handler plugged in for its channel. It writes its boot line on USART2. Its frame coding
// is its own, written from the frame table, so that a mistake shared with the firmware cannot hide.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_FRAME_SIZE 1024u
#define SIM_COPROCESSOR_PAYLOAD_MAX 1019u
#define SIM_COPROCESSOR_META_CHANNEL 11u
#define SIM_COPROCESSOR_BAUD 11250000u
#define SIM_COPROCESSOR_LOG_BAUD 230400u
/** Channels served by default: every data channel but Debug (10). */
#define SIM_COPROCESSOR_DEFAULT_SERVED 0x3FFu

typedef enum {
    SimCoprocessorStateOff = 0, /**< held in reset, or not attached */
    SimCoprocessorStateBooting = 1,
    SimCoprocessorStateHandshake = 2, /**< CTS asserted, echoing */
    SimCoprocessorStateRunning = 3, /**< frames */
} SimCoprocessorState;

typedef enum {
    SimCoprocessorFaultNone = 0,
    /* boot-time faults: take effect at the next boot */
    SimCoprocessorFaultNoCts, /**< never asserts CTS */
    SimCoprocessorFaultWrongEcho, /**< echoes another byte */
    SimCoprocessorFaultNoisyEcho, /**< sends a stray byte before each echo (the handshake still completes) */
    /* run-time faults: take effect at once */
    SimCoprocessorFaultBadCrc, /**< a heartbeat with a wrong check */
    SimCoprocessorFaultSize1020, /**< a frame claiming 1020 payload bytes */
    SimCoprocessorFaultChannel12, /**< a well-formed frame on channel 12 */
    SimCoprocessorFaultBadMeta, /**< a meta frame of an unknown type */
    SimCoprocessorFaultDroppedByte, /**< a heartbeat losing its 100th byte on the wire, then a good one */
    SimCoprocessorFaultCtsHeld, /**< CTS released for good: the firmware cannot send */
} SimCoprocessorFault;

/** Receives the payload of a data frame on its channel (device context; copy what you keep). */
typedef void (*SimCoprocessorHandler)(void* context, uint8_t channel, const uint8_t* data, size_t size);
/** Told each time the firmware announces the channel (device context, the model's lock held). */
typedef void (*SimCoprocessorOpenHandler)(void* context, uint8_t channel);

/** Attaches to the board's models (after their reset) in its power-on state: boots as after a reset. */
void sim_coprocessor_attach(void);
void sim_coprocessor_detach(void);
/** The handshake text it echoes (the firmware's version string); default "00000000". */
void sim_coprocessor_set_version(const char* version);
/** Bit n: channel n is announced after the handshake. */
void sim_coprocessor_set_served(uint32_t mask);
void sim_coprocessor_set_handler(uint8_t channel, SimCoprocessorHandler handler, void* context);
void sim_coprocessor_set_open_handler(uint8_t channel, SimCoprocessorOpenHandler handler, void* context);
/** Queues a data frame; false (nothing sent) while the firmware has not announced that channel. */
bool sim_coprocessor_send(uint8_t channel, const void* data, size_t size);
/** Queues raw frame bytes as they are (any length), for frames the firmware must reject. */
void sim_coprocessor_send_raw(const uint8_t* bytes, size_t size);
bool sim_coprocessor_channel_opened(uint8_t channel);
/** Announces one more channel now (running only). */
void sim_coprocessor_announce(uint8_t channel);
void sim_coprocessor_inject(SimCoprocessorFault fault);
SimCoprocessorState sim_coprocessor_get_state(void);
/** Counts the chip's power-downs: what a channel model prepared before one is for a chip that no longer exists. */
uint64_t sim_coprocessor_get_generation(void);
/** Bytes queued on the link towards the firmware that have not gone on the wire yet. */
size_t sim_coprocessor_get_pending(void);
uint32_t sim_coprocessor_get_heartbeats_received(void);
/** Frames it could not decode (bad size or check). */
uint32_t sim_coprocessor_get_bad_frames(void);
/** Writes a line of its own log on its log port (device context). */
void sim_coprocessor_log_line(const char* text);
/** Everything it has written on its log port. */
size_t sim_coprocessor_get_log(char* buffer, size_t size);

/* ---- its frame coding ---- */
uint16_t sim_coprocessor_crc16(const uint8_t* data, size_t size);
/** Fills a 1024-byte frame; the payload is cut at 1019 bytes. */
void sim_coprocessor_frame_encode(uint8_t* frame, uint8_t channel, const void* data, size_t size);
/** True when the size is below 1020 and the check matches; gives the channel, payload and size. */
bool sim_coprocessor_frame_decode(const uint8_t* frame, uint8_t* channel, const uint8_t** data, size_t* size);

#ifdef __cplusplus
}
#endif
