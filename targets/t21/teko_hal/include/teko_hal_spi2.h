#pragma once

// SPI2 as the transmit-only master of the front display's row register (8-bit frames), fed once per line by a
// GPDMA channel triggered by the line timer, running a linked list of one node that points at itself.

#include <stdint.h>

#include "teko_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Clocks and enables SPI2 on the row register's clock and data pins. */
void teko_hal_spi2_init(void);
/** Stops and unclocks SPI2; its pins become inputs with pull-down. */
void teko_hal_spi2_deinit(void);
void teko_hal_spi2_write(uint8_t byte);
/** Starts an allocated channel sending `table` (`size` bytes, one per line timer update, wrapping) to SPI2 through
 * `node`, with its complete interrupt off; a change to `table` is sent from the next line on. */
void teko_hal_spi2_dma_start(uint32_t gpdma_channel, TekoHalGpdmaLinkNode* node, const uint8_t* table, uint32_t size);

#ifdef __cplusplus
}
#endif
