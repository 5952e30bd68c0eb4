#pragma once

// GPDMA channels for the drivers: handed out from 11 down to 0, each with the interrupt slot of its line.

#include <stdbool.h>
#include <stdint.h>

#include <sim_gpdma.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEKO_HAL_GPDMA_CHANNELS 16u
#define TEKO_HAL_LPDMA_CHANNELS 4u

typedef struct {
    bool allocated;
    uint32_t interrupt_id; /**< TekoHalInterruptId of the channel */
} TekoHalGpdmaChannel;

typedef struct {
    bool allocated;
    uint32_t interrupt_id;
} TekoHalLpdmaChannel;

extern TekoHalGpdmaChannel teko_hal_gpdma_channel[TEKO_HAL_GPDMA_CHANNELS];
extern TekoHalLpdmaChannel teko_hal_lpdma_channel[TEKO_HAL_LPDMA_CHANNELS];

/** Clocks of GPDMA1 and LPDMA1 on / off. */
void teko_hal_dma_init_early(void);
void teko_hal_dma_deinit_early(void);

/** Takes the highest free channel of 11..0 (12..15 are never handed out), empties its interrupt slot, resets the
 * channel and writes its number; false when 0..11 are all taken. */
bool teko_hal_dma_allocate_gpdma_channel(uint32_t* gpdma_channel);
/** Frees the channel, resets it and empties its interrupt slot. */
void teko_hal_dma_free_gpdma_channel(uint32_t gpdma_channel);
/** Interrupt slot of an allocated channel ("Invalid GPDMA channel", "GPDMA channel is not allocated"). */
uint32_t teko_hal_dma_get_gpdma_interrupt_id(uint32_t gpdma_channel);

/** A linked-list item of a channel, in the controller's memory format; it must outlive the channel's use. */
typedef SimGpdmaNode TekoHalGpdmaLinkNode;

/* Control of a configured, allocated channel. */
/** Enables the channel, with or without its transfer-complete interrupt. */
void teko_hal_dma_gpdma_start(uint32_t gpdma_channel, bool complete_interrupt);
void teko_hal_dma_gpdma_set_complete_interrupt(uint32_t gpdma_channel, bool on);
bool teko_hal_dma_gpdma_is_idle(uint32_t gpdma_channel);
void teko_hal_dma_gpdma_clear_complete(uint32_t gpdma_channel);
/** Stops the channel (suspend and reset). */
void teko_hal_dma_gpdma_stop(uint32_t gpdma_channel);

#ifdef __cplusplus
}
#endif
