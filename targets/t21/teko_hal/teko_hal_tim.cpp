#include "teko_hal_tim.h"

#include "teko_hal_bus.h"
#include "teko_hal_gpio.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <sim_cpu.h>
#include <sim_tim.h>

namespace {

constexpr uint32_t kTim5Irqn = 48;
constexpr GpioAltFn kTim5Function = GpioAltFn(2);

} // namespace

extern "C" {

void teko_hal_tim_line_timer_init(const TekoHalLineTimerConfig* config) {
    teko_check(config && config->prescaler >= 1 && config->period >= 1);
    teko_hal_bus_enable(TekoHalBusTIM5);
    sim_tim_reset(&sim_tim5);
    SimTimConfig tim{};
    tim.prescaler = config->prescaler - 1;
    tim.auto_reload = config->period - 1;
    tim.preload = true;
    tim.master_mode = SimTimMasterUpdate;
    tim.channel[0] = SimTimChannel{SimTimOutputToggle, config->sync_compare, false, false, false};
    tim.channel[1] = SimTimChannel{SimTimOutputPwm1, config->latch_compare, true, false, false};
    tim.main_output = true;
    sim_tim_set_config(&sim_tim5, &tim);
    teko_hal_gpio_init_ex(&gpio_front_display_scan_latch, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium,
                          kTim5Function);
    sim_nvic_clear_pending(kTim5Irqn);
    sim_nvic_set_priority(kTim5Irqn, 0);
    sim_nvic_enable_irq(kTim5Irqn);
}

void teko_hal_tim_line_timer_start(void) {
    sim_tim_set_enabled(&sim_tim5, true);
}

void teko_hal_tim_line_timer_deinit(void) {
    sim_nvic_disable_irq(kTim5Irqn);
    sim_nvic_clear_pending(kTim5Irqn);
    sim_tim_set_enabled(&sim_tim5, false);
    sim_tim_reset(&sim_tim5);
    teko_hal_bus_disable(TekoHalBusTIM5);
    teko_hal_gpio_init(&gpio_front_display_scan_latch, GpioModeInput, GpioPullDown, GpioSpeedLow);
}

void teko_hal_tim_line_timer_sync_interrupt(bool on) {
    sim_tim_clear_flags(&sim_tim5, SIM_TIM_CC1IF);
    const uint32_t dier = sim_tim_get_interrupts(&sim_tim5);
    sim_tim_set_interrupts(&sim_tim5, on ? dier | SIM_TIM_CC1IF : dier & ~SIM_TIM_CC1IF);
}

bool teko_hal_tim_line_timer_sync_pending(void) {
    return (sim_tim_get_flags(&sim_tim5) & SIM_TIM_CC1IF) != 0;
}

void teko_hal_tim_grey_clock_init(const TekoHalGreyClockConfig* config) {
    teko_check(config && config->prescaler >= 1 && config->period >= 1 && config->pulses >= 1);
    teko_hal_bus_enable(TekoHalBusTIM8);
    sim_tim_reset(&sim_tim8);
    SimTimConfig tim{};
    tim.prescaler = config->prescaler - 1;
    tim.auto_reload = config->period - 1;
    tim.one_pulse = true;
    tim.repetition = config->pulses - 1;
    tim.slave_mode = SimTimSlaveTrigger;
    // Half duty on the complementary output, inverted.
    tim.channel[3] = SimTimChannel{SimTimOutputPwm1, config->period / 2, false, true, true};
    tim.main_output = true;
    sim_tim_set_config(&sim_tim8, &tim);
    teko_hal_gpio_init_ex(&gpio_front_display_gclk, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedMedium,
                          GpioAltFn3TIM8);
}

void teko_hal_tim_grey_clock_deinit(void) {
    sim_tim_reset(&sim_tim8);
    teko_hal_bus_disable(TekoHalBusTIM8);
    teko_hal_gpio_init(&gpio_front_display_gclk, GpioModeInput, GpioPullDown, GpioSpeedLow);
}

} // extern "C"
