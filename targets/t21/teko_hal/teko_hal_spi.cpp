#include "teko_hal_spi.h"

#include <core/check.h>

namespace {

void teko_hal_spi_bus_end_txrx(SPI_TypeDef* spi) {
    while(!(sim_spi_get_flags(spi) & SimSpiFlagTxc)) {
    }
}

} // namespace

extern "C" void teko_hal_spi_bus_init(TekoHalSpiBus* bus) {
    teko_check(bus);
    bus->callback(bus, TekoHalSpiBusEventInit);
}

extern "C" void teko_hal_spi_bus_deinit(TekoHalSpiBus* bus) {
    teko_check(bus);
    bus->callback(bus, TekoHalSpiBusEventDeinit);
}

extern "C" void teko_hal_spi_bus_handle_init(TekoHalSpiBusHandle* handle) {
    teko_check(handle);
    handle->callback(handle, TekoHalSpiBusHandleEventInit);
}

extern "C" void teko_hal_spi_bus_handle_deinit(TekoHalSpiBusHandle* handle) {
    teko_check(handle);
    handle->callback(handle, TekoHalSpiBusHandleEventDeinit);
}

extern "C" void teko_hal_spi_acquire(TekoHalSpiBusHandle* handle) {
    teko_check(handle);
    TekoHalSpiBus* bus = handle->bus;
    bus->callback(bus, TekoHalSpiBusEventLock);
    bus->callback(bus, TekoHalSpiBusEventActivate);
    teko_check(bus->current_handle == nullptr);
    bus->current_handle = handle;
    handle->callback(handle, TekoHalSpiBusHandleEventActivate);
}

extern "C" void teko_hal_spi_release(TekoHalSpiBusHandle* handle) {
    teko_check(handle);
    TekoHalSpiBus* bus = handle->bus;
    teko_check(bus->current_handle == handle);
    handle->callback(handle, TekoHalSpiBusHandleEventDeactivate);
    bus->current_handle = nullptr;
    bus->callback(bus, TekoHalSpiBusEventDeactivate);
    bus->callback(bus, TekoHalSpiBusEventUnlock);
}

extern "C" bool teko_hal_spi_bus_tx(TekoHalSpiBusHandle* handle, const uint8_t* buffer, size_t size, uint32_t) {
    teko_check(handle);
    teko_check(handle->bus->current_handle == handle);
    teko_check(buffer);
    teko_check(size > 0);
    SPI_TypeDef* spi = handle->bus->spi;
    // The port's FIFO always has room (frames leave at once), so the buffer goes as one run.
    while(!(sim_spi_get_flags(spi) & SimSpiFlagTxp)) {
    }
    sim_spi_write_block(spi, buffer, size);
    teko_hal_spi_bus_end_txrx(spi);
    sim_spi_clear_flags(spi, SimSpiFlagOvr);
    return true;
}

extern "C" void teko_hal_spi_bus_set_config(SPI_TypeDef* spi, const TekoHalSpiBusCfg* config) {
    teko_check(spi && config);
    if(sim_spi_get_enabled(spi)) return;
    SimSpiConfig sim = {
        .mode = config->mode,
        .transfer_dir = config->transfer_dir,
        .data_width = config->data_width,
        .clk_polarity = config->clk_polarity,
        .clk_phase = config->clk_phase,
        .nss_mode = config->nss_mode,
        .baud_prescaler = config->baud_prescaller,
        .bit_order = config->bit_order,
        .crc_enabled = config->crc_mode,
        .crc_poly = config->crc_poly,
    };
    sim_spi_set_config(spi, &sim);
}

extern "C" void teko_hal_spi_bus_handle_event_callback(TekoHalSpiBusHandle* handle, TekoHalSpiBusHandleEvent event,
                                                       const TekoHalSpiBusCfg* preset) {
    SPI_TypeDef* spi = handle->bus->spi;
    switch(event) {
    case TekoHalSpiBusHandleEventInit:
        teko_hal_gpio_write(handle->cs, true);
        teko_hal_gpio_init(handle->cs, GpioModeOutputPushPull, GpioPullUp, GpioSpeedMedium);
        teko_hal_gpio_init_ex(handle->mosi, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium, GpioAltFn5SPI1);
        teko_hal_gpio_init_ex(handle->sck, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium, GpioAltFn5SPI1);
        if(handle->miso) {
            teko_hal_gpio_init_ex(handle->miso, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium,
                                  GpioAltFn5SPI1);
        }
        break;
    case TekoHalSpiBusHandleEventDeinit:
        teko_hal_gpio_init(handle->cs, GpioModeAnalog, GpioPullUp, GpioSpeedLow);
        break;
    case TekoHalSpiBusHandleEventActivate:
        teko_hal_spi_bus_set_config(spi, preset);
        sim_spi_set_enabled(spi, true);
        if(preset->mode == 1) sim_spi_start(spi);
        teko_hal_gpio_write(handle->cs, false);
        break;
    case TekoHalSpiBusHandleEventDeactivate:
        teko_hal_gpio_write(handle->cs, true);
        sim_spi_set_enabled(spi, false);
        break;
    }
}
