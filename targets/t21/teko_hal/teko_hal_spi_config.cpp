#include "teko_hal_spi_config.h"

#include "teko_hal_bus.h"
#include "teko_hal_resources_pins.h"
#include "teko_hal_spi.h"

#include <core/check.h>
#include <core/log.h>
#include <core/mutex.h>

#define TAG "TekoHalSpiConfig"

namespace {

TekoMutex* teko_hal_spi_bus_1_mutex = nullptr;

} // namespace

extern "C" {

const TekoHalSpiBusCfg teko_hal_spi_preset_back_display = {
    .mode = 1,
    .transfer_dir = 1,
    .data_width = 8,
    .clk_polarity = 1,
    .clk_phase = 1,
    .nss_mode = 0,
    .baud_prescaller = 2,
    .bit_order = 0,
    .crc_mode = 0,
    // Not applied: CRC is off.
    .crc_poly = 7,
};

TekoHalSpiBus teko_hal_spi_bus_1 = {
    .spi = SPI1,
    .callback = teko_hal_spi_bus_1_event_callback,
    .current_handle = nullptr,
};

TekoHalSpiBusHandle teko_hal_spi_bus_handle_back_display = {
    .bus = &teko_hal_spi_bus_1,
    .callback = teko_hal_spi_bus_handle_back_display_event_callback,
    .miso = nullptr,
    .mosi = &gpio_back_display_spi_sdin,
    .sck = &gpio_back_display_spi_sclk,
    .cs = &gpio_back_display_cs,
};

void teko_hal_spi_bus_1_event_callback(TekoHalSpiBus* bus, TekoHalSpiBusEvent event) {
    switch(event) {
    case TekoHalSpiBusEventInit:
        teko_hal_spi_bus_1_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
        bus->current_handle = nullptr;
        break;
    case TekoHalSpiBusEventDeinit:
        teko_mutex_free(teko_hal_spi_bus_1_mutex);
        teko_hal_spi_bus_1_mutex = nullptr;
        break;
    case TekoHalSpiBusEventLock:
        teko_check(teko_mutex_acquire(teko_hal_spi_bus_1_mutex, TekoWaitForever) == TekoStatusOk);
        break;
    case TekoHalSpiBusEventUnlock:
        teko_check(teko_mutex_release(teko_hal_spi_bus_1_mutex) == TekoStatusOk);
        break;
    case TekoHalSpiBusEventActivate:
        teko_hal_bus_enable(TekoHalBusSPI1);
        break;
    case TekoHalSpiBusEventDeactivate:
        teko_hal_bus_disable(TekoHalBusSPI1);
        break;
    }
}

void teko_hal_spi_bus_handle_back_display_event_callback(TekoHalSpiBusHandle* handle, TekoHalSpiBusHandleEvent event) {
    teko_hal_spi_bus_handle_event_callback(handle, event, &teko_hal_spi_preset_back_display);
}

void teko_hal_spi_config_init_early(void) {
    teko_hal_spi_bus_init(&teko_hal_spi_bus_1);
    teko_hal_spi_bus_handle_init(&teko_hal_spi_bus_handle_back_display);
}

void teko_hal_spi_config_init(void) {
    TEKO_LOG_I(TAG, "Init OK");
}

} // extern "C"
