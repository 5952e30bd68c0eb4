/*
 * Brings the chip from its 4 MHz reset clock to 160 MHz and answers frequency queries for the two
 * blocks fed by PLL1 P. The early step only starts a tick without interrupt; the main step raises
 * flash latency and core voltage, starts the oscillators and the PLL, switches the system clock
 * and then turns the tick interrupt on. Each stage waits for its ready state because the next one
 * depends on it.
 */
#include "teko_hal_clock.h"

#include "teko_hal_bus.h"

#include <core/check.h>
#include <core/log.h>
#include <sim_cpu.h>
#include <sim_rcc.h>
#include <sim_scb.h>

#define TAG "TekoHalClock"

namespace {

constexpr uint32_t kResetClockHz = 4000000;
constexpr uint32_t kCoreClockHz = 160000000;
constexpr uint32_t kTickHz = 1000;

void start_systick(uint32_t core_hz, bool interrupt) {
    SimSysTick tick{};
    tick.enabled = true;
    tick.interrupt = interrupt;
    // The counter passes through reload + 1 values a tick: 4 MHz gives 3999 and 160 MHz gives
    // 159999, both 1 ms.
    tick.reload = core_hz / kTickHz - 1;
    sim_scb_systick_set(&tick);
}

void start_oscillator(SimRccOsc osc) {
    sim_rcc_osc_set(osc, true);
    while(!sim_rcc_osc_is_ready(osc)) {
    }
}

// Compares the live PLL settings with those teko_hal_clock_init writes, so a change to m, n or p
// there must be made here too.
bool pll1_p_as_configured() {
    SimRccPll pll{};
    sim_rcc_pll1_get(&pll);
    return sim_rcc_pll1_is_locked() && pll.source == SimRccPllSourceHse && pll.m == 1 && pll.n == 10 && pll.p == 1 &&
           pll.p_enabled && sim_rcc_pll1_output_hz('p') == kCoreClockHz;
}

} // namespace

extern "C" {

void teko_hal_clock_init_early(void) {
    sim_cpu_set_core_clock_hz(kResetClockHz);
    start_systick(kResetClockHz, false);
}

void teko_hal_clock_init(void) {
    SimSysTick tick{};
    sim_scb_systick_get(&tick);
    // No tick interrupts while the clock changes under the counter; start_systick turns them on
    // again at the new rate.
    tick.interrupt = false;
    sim_scb_systick_set(&tick);
    teko_hal_bus_enable(TekoHalBusSYSCFG);
    sim_rcc_pwr_set_io2_valid(true);

    // Flash wait states and core voltage must suit 160 MHz before the switch, or the core would
    // outrun its memory.
    sim_rcc_flash_set_latency(4);
    while(sim_rcc_flash_get_latency() != 4) {
    }
    sim_rcc_pwr_set_voltage_range(1);
    while(!sim_rcc_pwr_voltage_ready()) {
    }

    start_oscillator(SimRccOscHse);
    sim_rcc_lse_set_drive(0);
    sim_rcc_lse_set_system_path(true);
    start_oscillator(SimRccOscLse);

    SimRccPll pll{};
    pll.source = SimRccPllSourceHse;
    pll.input_range = SimRccPllRange8To16;
    pll.m = 1;
    // The 16 MHz HSE / 1 * 10 / 1 gives 160 MHz.
    pll.n = 10;
    pll.p = 1;
    pll.q = 1;
    pll.r = 1;
    pll.p_enabled = true;
    pll.r_enabled = true;
    sim_rcc_pll1_configure(&pll);
    sim_rcc_pll1_set(true);
    while(!sim_rcc_pll1_is_locked()) {
    }

    sim_rcc_sysclk_select(SimRccSysclkPll1);
    while(sim_rcc_sysclk_get_status() != SimRccSysclkPll1) {
    }
    // The bus clocks settle after the switch before the dividers change.
    volatile uint32_t pass = 81;
    while(pass > 0) pass = pass - 1u;
    for(int bus = SimRccBusAhb; bus < SimRccBusCount; bus++) sim_rcc_set_divider(SimRccBus(bus), 1);

    sim_cpu_set_core_clock_hz(sim_rcc_sysclk_hz());
    start_systick(kCoreClockHz, true);

    start_oscillator(SimRccOscHsi16);
    start_oscillator(SimRccOscMsik);
    // The card and the audio block take their kernel clocks from PLL1 P.
    sim_rcc_kernel_select(SimRccKernelSdmmc, SimRccKernelSourcePll1P);
    sim_rcc_kernel_select(SimRccKernelSai1, SimRccKernelSourcePll1P);

    TEKO_LOG_I(TAG, "Init OK");
}

void teko_hal_clock_deinit_early(void) {}

uint32_t teko_hal_clock_get_freq(TekoHalClockHW hw) {
    SimRccKernel peripheral;
    switch(hw) {
    case TekoHalClockHwSdMmc12:
        peripheral = SimRccKernelSdmmc;
        break;
    case TekoHalClockHwSAI1:
        peripheral = SimRccKernelSai1;
        break;
    default:
        teko_crash("Unknown hardware");
    }
    // The constant is returned only while it is true: another kernel source or a changed PLL1
    // crashes instead of giving a wrong rate.
    teko_check(sim_rcc_kernel_get(peripheral) == SimRccKernelSourcePll1P);
    teko_check(pll1_p_as_configured());
    return kCoreClockHz;
}

} // extern "C"
