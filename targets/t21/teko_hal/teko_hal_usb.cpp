#include "teko_hal_usb.h"

#include "teko_hal_bus.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/log.h>

#include <sim_cpu.h>
#include <sim_usb_phy.h>

#define TAG "TekoHalUsb"

namespace {

constexpr uint32_t kWaitMs = 10;

bool epod_booster_ready() {
    return sim_usb_pwr_epod_booster_ready();
}

bool usb_booster_ready() {
    return sim_usb_pwr_usb_booster_ready();
}

bool ahb_idle() {
    return sim_usb_otg_ahb_idle();
}

bool core_reset_done() {
    return !sim_usb_otg_core_reset_pending();
}

// Polls on the cycle counter, so it also works with the tick stopped.
bool teko_hal_usb_wait_for_condition(bool (*condition)()) {
    const uint32_t start = sim_cpu_get_cycle_count();
    const uint32_t limit = sim_cpu_get_core_clock_hz() / 1000 * kWaitMs;
    while(!condition()) {
        if(sim_cpu_get_cycle_count() - start > limit) return false;
    }
    return true;
}

void teko_hal_usb_enable_phy() {
    sim_usb_phy_set_reference(SimUsbPhyReference16MHz);
    sim_usb_phy_set_enabled(true);
    teko_hal_gpio_init_ex(&gpio_usb_dm, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedHigh, GpioAltFn10OTG_HS);
    teko_hal_gpio_init_ex(&gpio_usb_dp, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedHigh, GpioAltFn10OTG_HS);
}

bool teko_hal_usb_enable_power() {
    sim_usb_pwr_set_supply_valid(true);
    sim_usb_pwr_set_epod_booster(true);
    if(!teko_hal_usb_wait_for_condition(epod_booster_ready)) {
        TEKO_LOG_E(TAG, "Failed to enable EPOD booster");
        return false;
    }
    sim_usb_pwr_set_usb_booster(true);
    if(!teko_hal_usb_wait_for_condition(usb_booster_ready)) {
        TEKO_LOG_E(TAG, "Failed to enable USBEPOD booster");
        return false;
    }
    return true;
}

void teko_hal_usb_disable_global_interrupt() {
    sim_usb_otg_set_global_interrupt(false);
}

bool teko_hal_usb_core_reset() {
    if(!teko_hal_usb_wait_for_condition(ahb_idle)) {
        TEKO_LOG_E(TAG, "AHB is not idle before core reset");
        return false;
    }
    sim_usb_otg_core_reset();
    if(!teko_hal_usb_wait_for_condition(core_reset_done)) {
        TEKO_LOG_E(TAG, "Failed to reset USB core");
        return false;
    }
    if(!teko_hal_usb_wait_for_condition(ahb_idle)) {
        TEKO_LOG_E(TAG, "AHB is not idle after core reset");
        return false;
    }
    return true;
}

void teko_hal_usb_disable_vbus_sense() {
    sim_usb_otg_set_vbus_sense(false);
}

// The board has no VBUS sensing: the controller always sees a host's supply.
void teko_hal_usb_set_b_session_override() {
    sim_usb_otg_set_b_session_override(true, true);
}

void teko_hal_usb_set_software_disconnect() {
    sim_usb_otg_set_soft_disconnect(true);
}

} // namespace

extern "C" {

void teko_hal_usb_init(void) {
    teko_hal_bus_enable(TekoHalBusUSBPHY);
    teko_hal_bus_enable(TekoHalBusOTG_HS);
    teko_hal_usb_enable_phy();
    if(!teko_hal_usb_enable_power()) return;
    teko_hal_usb_disable_global_interrupt();
    if(!teko_hal_usb_core_reset()) return;
    teko_hal_usb_disable_vbus_sense();
    teko_hal_usb_set_b_session_override();
    teko_hal_usb_set_software_disconnect();
    TEKO_LOG_I(TAG, "Init OK");
}

void teko_hal_usb_set_irq(TekoHalInterruptISR isr, void* context) {
    teko_hal_interrupt_set_isr_ex(TekoHalInterruptIdUSBHS, TekoHalInterruptPriorityNormal, isr, context);
}

} // extern "C"
