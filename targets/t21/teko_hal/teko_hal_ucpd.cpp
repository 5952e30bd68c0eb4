#include "teko_hal_ucpd.h"

#include "teko_hal_bus.h"
#include "teko_hal_dma.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <core/log.h>

#include <sim_gpdma.h>
#include <sim_ucpd.h>

#define TAG "TekoHalUcpd"

namespace {

constexpr uint32_t kMessageInterrupts =
    TEKO_HAL_UCPD_FLAGS_TX_DONE | TEKO_HAL_UCPD_FLAG_RXORDDET | TEKO_HAL_UCPD_FLAG_RXMSGEND | TEKO_HAL_UCPD_FLAG_RXOVR;
constexpr uint32_t kBaseInterrupts =
    TEKO_HAL_UCPD_FLAG_TYPECEVT1 | TEKO_HAL_UCPD_FLAG_TYPECEVT2 | TEKO_HAL_UCPD_FLAG_RXHRSTDET;

struct Port {
    bool initialised;
    uint32_t rx_channel;
    uint32_t tx_channel;
    SimUcpdConfig config;
};

Port port = {};

void apply() {
    sim_ucpd_set_config(&port.config);
}

void reset_channel(uint32_t channel) {
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_RESET);
    sim_gpdma_clear_flags(channel, SIM_GPDMA_CSR_EVENTS);
}

} // namespace

extern "C" {

void teko_hal_ucpd_init_sink(void) {
    teko_check(!port.initialised);
    teko_hal_gpio_init_simple(&gpio_ucpd_cc1, GpioModeAnalog);
    teko_hal_gpio_init_simple(&gpio_ucpd_cc2, GpioModeAnalog);
    teko_hal_bus_enable(TekoHalBusUCPD1);
    teko_hal_bus_enable(TekoHalBusCRC);
    teko_check(teko_hal_dma_allocate_gpdma_channel(&port.rx_channel), "No free DMA channel");
    teko_check(teko_hal_dma_allocate_gpdma_channel(&port.tx_channel), "No free DMA channel");
    // Rd on both lines, both monitored; the dead-battery pull-downs give way to the port's own.
    port.config = SimUcpdConfig{};
    port.config.enabled = true;
    port.config.sink = true;
    port.config.rx_ordsets = SIM_UCPD_RXORDSET_SOP | SIM_UCPD_RXORDSET_HARD_RESET;
    port.config.rx_dma = true;
    port.config.tx_dma = true;
    port.config.cc1_detector = true;
    port.config.cc2_detector = true;
    sim_ucpd_clear(SIM_UCPD_SR_FLAGS);
    apply();
    sim_ucpd_set_interrupt_mask(kBaseInterrupts);
    port.initialised = true;
    TEKO_LOG_I(TAG, "Init OK");
}

void teko_hal_ucpd_set_isr(TekoHalInterruptISR isr, void* context) {
    teko_hal_interrupt_set_isr_ex(TekoHalInterruptIdUCPD1, TekoHalInterruptPriorityHighest, isr, context);
}

uint32_t teko_hal_ucpd_get_flags(void) {
    return sim_ucpd_get_status();
}

void teko_hal_ucpd_clear_flags(uint32_t flags) {
    sim_ucpd_clear(flags);
}

void teko_hal_ucpd_get_cc(uint8_t* cc1, uint8_t* cc2) {
    teko_check(cc1 && cc2);
    *cc1 = sim_ucpd_cc_level(1);
    *cc2 = sim_ucpd_cc_level(2);
}

void teko_hal_ucpd_set_typec_detectors(bool enabled) {
    port.config.cc1_detector = enabled;
    port.config.cc2_detector = enabled;
    apply();
}

void teko_hal_ucpd_select_line(uint8_t line) {
    teko_check(line == 1 || line == 2);
    port.config.phy_line = line;
    apply();
}

void teko_hal_ucpd_set_rx_enabled(bool enabled) {
    port.config.rx_enabled = enabled;
    apply();
}

void teko_hal_ucpd_set_message_interrupts(bool enabled) {
    const uint32_t imr = sim_ucpd_get_interrupt_mask();
    sim_ucpd_set_interrupt_mask(enabled ? imr | kMessageInterrupts : imr & ~kMessageInterrupts);
}

void teko_hal_ucpd_rx_start(void* buffer, uint32_t size) {
    teko_check(port.initialised && buffer && size);
    reset_channel(port.rx_channel);
    SimGpdmaConfig config = {};
    config.request = SimGpdmaRequestUcpd1Rx;
    config.direction = SimGpdmaDirectionPeripheralToMemory;
    config.destination = buffer;
    config.destination_increment = true;
    config.block_bytes = size;
    sim_gpdma_configure(port.rx_channel, &config);
    sim_gpdma_set_control(port.rx_channel, SIM_GPDMA_CCR_EN);
}

void teko_hal_ucpd_rx_stop(void) {
    reset_channel(port.rx_channel);
}

uint32_t teko_hal_ucpd_rx_size(void) {
    return sim_ucpd_rx_size();
}

uint8_t teko_hal_ucpd_rx_ordered_set(void) {
    return sim_ucpd_rx_ordered_set();
}

void teko_hal_ucpd_tx_start(const void* data, uint32_t size) {
    teko_check(port.initialised && data && size);
    reset_channel(port.tx_channel);
    SimGpdmaConfig config = {};
    config.request = SimGpdmaRequestUcpd1Tx;
    config.direction = SimGpdmaDirectionMemoryToPeripheral;
    config.source = data;
    config.source_increment = true;
    config.block_bytes = size;
    sim_gpdma_configure(port.tx_channel, &config);
    sim_gpdma_set_control(port.tx_channel, SIM_GPDMA_CCR_EN);
    sim_ucpd_send(TEKO_HAL_UCPD_ORDERED_SET_SOP, size);
}

void teko_hal_ucpd_tx_hard_reset(void) {
    teko_check(port.initialised);
    sim_ucpd_send_hard_reset();
}

} // extern "C"
