#pragma once

// SDMMC1 host controller of the chip: clock divider, bus width, command path and a data path (its internal
// DMA) that moves the card's data blocks in the time the bus needs for them. The end of a data transfer is a
// device event that sets the status bits; the driver polls them.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status bits, in the order the host driver reports errors. */
#define SIM_SDMMC_CCRCFAIL (1u << 0)
#define SIM_SDMMC_DCRCFAIL (1u << 1)
#define SIM_SDMMC_CTIMEOUT (1u << 2)
#define SIM_SDMMC_DTIMEOUT (1u << 3)
#define SIM_SDMMC_TXUNDERR (1u << 4)
#define SIM_SDMMC_RXOVERR (1u << 5)
#define SIM_SDMMC_CMDREND (1u << 6)
#define SIM_SDMMC_DATAEND (1u << 8)
#define SIM_SDMMC_DATA_ERRORS (SIM_SDMMC_DCRCFAIL | SIM_SDMMC_DTIMEOUT | SIM_SDMMC_TXUNDERR | SIM_SDMMC_RXOVERR)

void sim_sdmmc_reset(void);
void sim_sdmmc_set_power(bool on);
/** divider 0 passes the kernel clock; otherwise the card clock is kernel / (2 x divider). */
void sim_sdmmc_set_bus(uint32_t kernel_hz, uint32_t divider, uint8_t width, bool ddr);
/** Card clock in Hz after the card's own limit. */
uint32_t sim_sdmmc_card_clock_hz(void);
/** Bytes per second the data path moves at the present settings. */
uint64_t sim_sdmmc_bus_rate(void);
/** Sends one command; returns CMDREND, CTIMEOUT or CCRCFAIL (and sets them in the status). */
uint32_t sim_sdmmc_command(uint8_t index, uint32_t arg, uint32_t resp[4]);
/** Starts the data phase of the last data command: bytes move from or to buffer, which must stay valid until
 * DATAEND or an error bit is set; data_timeout_cycles bounds it in card clock cycles. */
void sim_sdmmc_start_data(uint8_t* buffer, size_t bytes, uint32_t data_timeout_cycles);
/** Stops a data transfer in flight (its completion never comes). */
void sim_sdmmc_stop_data(void);
uint32_t sim_sdmmc_status(void);
void sim_sdmmc_clear(uint32_t bits);

#ifdef __cplusplus
}
#endif
