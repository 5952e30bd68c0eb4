#pragma once

// The SPI master with a software chip select: acquire a handle (locks and powers the bus, applies the device's
// preset, selects the device), transmit, release. Threads only.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "teko_hal_spi_config.h"
#include "teko_hal_spi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

void teko_hal_spi_bus_init(TekoHalSpiBus* bus);
void teko_hal_spi_bus_deinit(TekoHalSpiBus* bus);
void teko_hal_spi_bus_handle_init(TekoHalSpiBusHandle* handle);
void teko_hal_spi_bus_handle_deinit(TekoHalSpiBusHandle* handle);

/** Locks the bus (waiting for ever), powers it and selects the handle's device; a bus already held is fatal. */
void teko_hal_spi_acquire(TekoHalSpiBusHandle* handle);
/** The handle must be the holder. */
void teko_hal_spi_release(TekoHalSpiBusHandle* handle);

/** Sends `size` bytes and waits until they are out. Cannot fail; `timeout` is not applied. */
bool teko_hal_spi_bus_tx(TekoHalSpiBusHandle* handle, const uint8_t* buffer, size_t size, uint32_t timeout);

/** Writes a preset into the peripheral; nothing while it is enabled. */
void teko_hal_spi_bus_set_config(SPI_TypeDef* spi, const TekoHalSpiBusCfg* config);

/** The handle routine shared by the devices of bus 1, with the device's preset. */
void teko_hal_spi_bus_handle_event_callback(TekoHalSpiBusHandle* handle, TekoHalSpiBusHandleEvent event,
                                            const TekoHalSpiBusCfg* preset);

#ifdef __cplusplus
}
#endif
