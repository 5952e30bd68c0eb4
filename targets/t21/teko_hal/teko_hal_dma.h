#pragma once

// GPDMA channels for the drivers: handed out from 11 down to 0, each with the interrupt slot of its line.

#include <stdbool.h>
#include <stdint.h>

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

#ifdef __cplusplus
}
#endif
