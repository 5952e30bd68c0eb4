#pragma once

// OCTOSPI1 as a two-line serial output (line 0 and line 1, no instruction, address or dummy phase) on the front
// display's pins, fed by one GPDMA channel from memory to its data register.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Clocks the port and its I/O manager, sets it up with the shift clock 160 MHz / `clock_divider`, enables it with
 * its DMA requests and routes its clock and lines 0 and 1 to the pins. */
void teko_hal_octospi_init(uint32_t clock_divider);
/** Resets and unclocks the port and its I/O manager; the three pins become inputs with pull-down. */
void teko_hal_octospi_deinit(void);
/** One byte straight to the data register. */
void teko_hal_octospi_write_byte(uint8_t byte);
/** Sets an allocated channel up: memory (incrementing) to the port's data register on its request, in bursts, at
 * high priority; stopped. */
void teko_hal_octospi_dma_init(uint32_t gpdma_channel);
/** Loads one block (1..65535 bytes) into the stopped channel; start it with teko_hal_dma_gpdma_start. */
void teko_hal_octospi_dma_load(uint32_t gpdma_channel, const uint8_t* data, uint32_t size);

#ifdef __cplusplus
}
#endif
