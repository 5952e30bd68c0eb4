#pragma once

// Audio output: SAI1 block A sending 16-bit mono frames at about 44.1 kHz from a circular DMA block, and the
// amplifier's switch. The callback runs in the DMA interrupt when a half of the block has been played.

#include <stdbool.h>
#include <stdint.h>

#include <ns4168/ns4168.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalSaiEventHalfTransfer = 0, /**< the first half has been played and may be refilled */
    TekoHalSaiEventTransferComplete = 1, /**< the second half has been played */
} TekoHalSaiEvent;

typedef void (*TekoHalSaiCallback)(TekoHalSaiEvent event, void* context);

typedef enum {
    TekoHalSaiPinDriverPeripheral = 0,
    TekoHalSaiPinDriverManual = 1,
} TekoHalSaiPinDriver;

typedef struct {
    TekoHalSaiCallback callback;
    void* callback_context;
    uint32_t dma_channel;
    const int16_t* dma_data_ptr;
    uint32_t dma_data_size; /**< bytes */
    NS4168* ns4168;
} TekoHalSai;

/** Late set-up: clocks, pins, amplifier driver, divider and frame, DMA channel; false when the block would not
 * stop. */
bool teko_hal_sai_init(void);
/** `buffer_depth` samples; the DMA plays the block round and round. */
void teko_hal_sai_set_buffer(const int16_t* buffer, uint32_t buffer_depth);
void teko_hal_sai_set_callback(TekoHalSaiCallback callback, void* context);
void teko_hal_sai_start(void);
void teko_hal_sai_stop(void);
/** Amplifier on (65 Hz high-pass) and eight half-frames of silence clocked in by hand, with interrupts masked. */
void teko_hal_sai_enable_amplifier(void);
void teko_hal_sai_disable_amplifier(void);

#ifdef __cplusplus
}
#endif
