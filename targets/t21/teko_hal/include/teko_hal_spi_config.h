#pragma once

// The board's SPI bus (SPI1) and the back display on it.

#include "teko_hal_spi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Master, transmit only, 8-bit, SPI mode 3, software chip select, fastest clock, MSB first, no CRC. */
extern const TekoHalSpiBusCfg teko_hal_spi_preset_back_display;

extern TekoHalSpiBus teko_hal_spi_bus_1;
extern TekoHalSpiBusHandle teko_hal_spi_bus_handle_back_display;

void teko_hal_spi_bus_1_event_callback(TekoHalSpiBus* bus, TekoHalSpiBusEvent event);
void teko_hal_spi_bus_handle_back_display_event_callback(TekoHalSpiBusHandle* handle, TekoHalSpiBusHandleEvent event);

/** Bus 1 and the back-display handle initialised; before the scheduler. */
void teko_hal_spi_config_init_early(void);
/** Logs "Init OK". */
void teko_hal_spi_config_init(void);

#ifdef __cplusplus
}
#endif
