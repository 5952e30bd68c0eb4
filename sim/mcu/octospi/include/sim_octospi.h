#pragma once

// OCTOSPI1 of the simulated chip used as a plain serial output: no instruction, address or dummy phase, only
// data, on one, two, four or eight lines. A byte written to the data register goes out at once; with DMA on, the
// port takes bytes from the GPDMA channel of its request at the pace of its shift clock (kernel clock 160 MHz /
// divider, `data_lines` bits a clock), so a transfer lasts in simulated time what it lasts on the wire. What is
// shifted out goes to the receiver (the chips on the lines) in slices, each flagged when the port idles after it.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t clock_divider; /**< shift clock = 160 MHz / divider (the prescaler field plus one) */
    uint32_t device_size; /**< the device is 2^(device_size + 1) bytes */
    uint32_t data_lines; /**< 0 (no data phase), 1, 2, 4 or 8 */
    bool instruction_phase, address_phase, dummy_phase;
    bool dma_enabled;
} SimOctospiConfig;

/** Taken only while the port is disabled, as the chip does; refusals are counted. */
void sim_octospi_set_config(const SimOctospiConfig* config);
void sim_octospi_get_config(SimOctospiConfig* config);
uint32_t sim_octospi_get_refused_config_writes(void);
void sim_octospi_set_enabled(bool on);
bool sim_octospi_get_enabled(void);
/** One byte to send now; ignored unless enabled with a data phase. */
void sim_octospi_write_data(uint8_t byte);
/** True while a DMA transfer is being shifted out. */
bool sim_octospi_busy(void);

/** `idle`: the port stops after these bytes (the end of a transfer or a lone byte). */
typedef void (*SimOctospiReceiver)(void* context, const uint8_t* bytes, size_t size, uint32_t data_lines, bool idle);
void sim_octospi_set_receiver(SimOctospiReceiver receiver, void* context);
/** Bytes shifted out since reset. */
uint64_t sim_octospi_bytes_sent(void);
/** When the last DMA transfer started and ended on the wire, and its bytes (0 before the first ends). */
void sim_octospi_last_transfer(uint64_t* start_ns, uint64_t* end_ns, uint64_t* bytes);

/** Disabled, zeroed, nothing in flight; the receiver stays (it is wiring). */
void sim_octospi_reset(void);

#ifdef __cplusplus
}
#endif
