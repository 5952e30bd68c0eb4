#pragma once

// SPI controller of the simulated chip. The configuration is a set of fields written while the controller is
// disabled (writes while it is enabled are ignored and counted, as the chip ignores them). A master that is enabled
// and started shifts every byte written to its data register out at once: the byte goes to the receiver callback
// (the chip on the bus, which looks at its own chip-select pin) and to the trace. Chip select is a GPIO of the
// caller's, not part of the controller.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimSpi SimSpi;
extern SimSpi sim_spi1, sim_spi2; /**< the back display's bus; the front display's row register */

typedef struct {
    uint32_t mode; /**< 1: master, 0: slave */
    uint32_t transfer_dir; /**< 0 full duplex, 1 transmit only, 2 receive only, 3 half duplex */
    uint32_t data_width; /**< bits per frame, 4..32 */
    uint32_t clk_polarity; /**< 1: clock idles high */
    uint32_t clk_phase; /**< 1: data captured on the second edge */
    uint32_t nss_mode; /**< 0 software, 1 hardware input, 2 hardware output */
    uint32_t baud_prescaler; /**< divider 2, 4, ... 256 */
    uint32_t bit_order; /**< 0: most significant bit first */
    uint32_t crc_enabled;
    uint32_t crc_poly;
} SimSpiConfig;

void sim_spi_set_config(SimSpi* spi, const SimSpiConfig* config);
void sim_spi_get_config(const SimSpi* spi, SimSpiConfig* config);
/** Configuration writes refused because the controller was enabled. */
uint32_t sim_spi_get_refused_config_writes(const SimSpi* spi);

void sim_spi_set_enabled(SimSpi* spi, bool on); /**< disabling also stops it */
bool sim_spi_get_enabled(const SimSpi* spi);
void sim_spi_start(SimSpi* spi); /**< CSTART, master only */
bool sim_spi_is_started(const SimSpi* spi);

typedef enum {
    SimSpiFlagTxp = 1u << 1, /**< room in the transmit FIFO */
    SimSpiFlagOvr = 1u << 6, /**< receive overrun */
    SimSpiFlagTxc = 1u << 12, /**< everything written has been shifted out */
} SimSpiFlag;

uint32_t sim_spi_get_flags(const SimSpi* spi);
void sim_spi_clear_flags(SimSpi* spi, uint32_t mask);
/** A frame to send. Ignored unless enabled, started and a master. */
void sim_spi_write(SimSpi* spi, uint8_t byte);

/** Frames sent back to back, as that many sim_spi_write calls; a block receiver gets them as one run. */
void sim_spi_write_block(SimSpi* spi, const uint8_t* bytes, size_t size);

typedef void (*SimSpiReceiver)(void* context, uint8_t byte);
void sim_spi_set_receiver(SimSpi* spi, SimSpiReceiver receiver, void* context);
/** A device that takes a run of frames at once (its select lines cannot move within one). It replaces the
 * byte receiver of the port while set. */
typedef void (*SimSpiBlockReceiver)(void* context, const uint8_t* bytes, size_t size);
void sim_spi_set_block_receiver(SimSpi* spi, SimSpiBlockReceiver receiver, void* context);

/** Bytes shifted out since the last clear (the last 65536 are kept). */
size_t sim_spi_trace_count(const SimSpi* spi);
uint8_t sim_spi_trace_get(const SimSpi* spi, size_t index);
void sim_spi_trace_clear(SimSpi* spi);

void sim_spi_reset(SimSpi* spi);

#ifdef __cplusplus
}
#endif
