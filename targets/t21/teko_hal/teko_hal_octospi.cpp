/*
 * Drives a two-line output port on OCTOSPI1, with bytes written directly or fed by a GPDMA
 * channel. The port must be initialised before data is sent. For DMA, the channel is set up once,
 * then each load changes only its buffer and length; starting the transfer is left to the caller.
 */
#include "teko_hal_octospi.h"

#include "teko_hal_bus.h"
#include "teko_hal_dma.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <sim_octospi.h>

namespace {

constexpr GpioAltFn kOctospiFunction = GpioAltFn(10);
// 2^32 bytes: the port never wraps an address it does not send.
constexpr uint32_t kDeviceSizeField = 31;

const GpioPin* const kPins[] = {&gpio_front_display_dclk_ospi_clk, &gpio_front_display_sdi_ospi_d0,
                                &gpio_front_display_le_ospi_d1};

} // namespace

extern "C" {

void teko_hal_octospi_init(uint32_t clock_divider) {
    teko_check(clock_divider >= 1 && clock_divider <= 256);
    teko_hal_bus_enable(TekoHalBusOCTOSPI1);
    teko_hal_bus_enable(TekoHalBusOCTOSPIM);
    // The port is configured while disabled and enabled only once the whole configuration is in
    // place.
    sim_octospi_set_enabled(false);
    SimOctospiConfig config{};
    config.clock_divider = clock_divider;
    config.device_size = kDeviceSizeField;
    config.data_lines = 2;
    config.dma_enabled = true;
    sim_octospi_set_config(&config);
    sim_octospi_set_enabled(true);
    for(const GpioPin* pin : kPins)
        teko_hal_gpio_init_ex(pin, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium, kOctospiFunction);
}

void teko_hal_octospi_deinit(void) {
    // Undoes the set-up: the port stops before its buses are reset and switched off, and the pins
    // end as pulled-down inputs rather than floating.
    sim_octospi_set_enabled(false);
    sim_octospi_reset();
    teko_hal_bus_reset(TekoHalBusOCTOSPI1);
    teko_hal_bus_reset(TekoHalBusOCTOSPIM);
    teko_hal_bus_disable(TekoHalBusOCTOSPI1);
    teko_hal_bus_disable(TekoHalBusOCTOSPIM);
    for(const GpioPin* pin : kPins) teko_hal_gpio_init(pin, GpioModeInput, GpioPullDown, GpioSpeedLow);
}

void teko_hal_octospi_write_byte(uint8_t byte) {
    sim_octospi_write_data(byte);
}

void teko_hal_octospi_dma_init(uint32_t gpdma_channel) {
    // Stops any transfer still running before the channel's configuration is replaced.
    teko_hal_dma_gpdma_stop(gpdma_channel);
    SimGpdmaConfig config{};
    config.request = SimGpdmaRequestOctospi1;
    config.direction = SimGpdmaDirectionMemoryToPeripheral;
    config.source_increment = true;
    sim_gpdma_configure(gpdma_channel, &config);
}

void teko_hal_octospi_dma_load(uint32_t gpdma_channel, const uint8_t* data, uint32_t size) {
    // The largest block is 65535 bytes; longer data must be split over several loads.
    teko_check(data && size > 0 && size <= 0xFFFF);
    SimGpdmaConfig config;
    // Reading the configuration back keeps the request, direction and increment from the channel
    // set-up, which must therefore come first.
    sim_gpdma_get_config(gpdma_channel, &config);
    config.source = data;
    config.block_bytes = size;
    sim_gpdma_configure(gpdma_channel, &config);
}

} // extern "C"
