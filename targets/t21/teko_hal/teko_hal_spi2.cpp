#include "teko_hal_spi2.h"

#include "teko_hal_bus.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <sim_spi.h>

namespace {

const GpioPin* const kPins[] = {&gpio_front_display_scan_clk, &gpio_front_display_scan_sdi};

} // namespace

extern "C" {

void teko_hal_spi2_init(void) {
    teko_hal_bus_enable(TekoHalBusSPI2);
    sim_spi_set_enabled(&sim_spi2, false);
    SimSpiConfig config{};
    config.mode = 1;
    config.transfer_dir = 1;
    config.data_width = 8;
    config.baud_prescaler = 8;
    sim_spi_set_config(&sim_spi2, &config);
    sim_spi_set_enabled(&sim_spi2, true);
    sim_spi_start(&sim_spi2);
    for(const GpioPin* pin : kPins)
        teko_hal_gpio_init_ex(pin, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium, GpioAltFn5SPI2);
}

void teko_hal_spi2_deinit(void) {
    sim_spi_set_enabled(&sim_spi2, false);
    teko_hal_bus_disable(TekoHalBusSPI2);
    for(const GpioPin* pin : kPins) teko_hal_gpio_init(pin, GpioModeInput, GpioPullDown, GpioSpeedLow);
}

void teko_hal_spi2_write(uint8_t byte) {
    sim_spi_write(&sim_spi2, byte);
}

void teko_hal_spi2_dma_start(uint32_t gpdma_channel, TekoHalGpdmaLinkNode* node, const uint8_t* table, uint32_t size) {
    teko_check(node && table && size > 0 && size <= 0xFFFF);
    *node = TekoHalGpdmaLinkNode{table, nullptr, size, node};
    teko_hal_dma_gpdma_stop(gpdma_channel);
    SimGpdmaConfig config{};
    config.request = SimGpdmaRequestSpi2Tx;
    config.direction = SimGpdmaDirectionMemoryToPeripheral;
    config.source = table;
    config.source_increment = true;
    config.block_bytes = size;
    config.link = node;
    config.trigger = SimGpdmaTriggerTim5Trgo;
    sim_gpdma_configure(gpdma_channel, &config);
    teko_hal_dma_gpdma_start(gpdma_channel, false);
}

} // extern "C"
