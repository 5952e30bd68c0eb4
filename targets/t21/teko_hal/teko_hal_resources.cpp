/*
 * Opens the clock gates of GPIO ports A to J and enables the 16 EXTI interrupts at one shared
 * priority, or closes the gates again.
 */
#include "teko_hal_resources.h"

#include "teko_hal_bus.h"

#include <sim_cpu.h>

namespace {

constexpr uint32_t kExti0Irqn = 11;
constexpr uint32_t kExtiLines = 16;
constexpr uint8_t kExtiPriority = 10;

} // namespace

extern "C" {

void teko_hal_resources_init_early(void) {
    for(int bus = TekoHalBusGPIOA; bus <= TekoHalBusGPIOJ; bus++) teko_hal_bus_enable(TekoHalBus(bus));
    for(uint32_t line = 0; line < kExtiLines; line++) {
        sim_nvic_set_priority(kExti0Irqn + line, kExtiPriority);
        sim_nvic_enable_irq(kExti0Irqn + line);
    }
}

void teko_hal_resources_deinit_early(void) {
    for(int bus = TekoHalBusGPIOA; bus <= TekoHalBusGPIOJ; bus++) teko_hal_bus_disable(TekoHalBus(bus));
}

} // extern "C"
