/*
 * Keeps the simulated clock tree as plain state: setters record what firmware asks for, and
 * getters derive readiness and frequencies from it on each call. Oscillators feed the PLL, and
 * either can feed the system clock, which changes source only if the requested one is ready at
 * that moment. Source, PLL configuration and PLL switch-on therefore have to come before the
 * system clock selection. One mutex guards the whole state, and the two failure injectors act only
 * while the matching clock security is on.
 */
#include "sim_rcc.h"

#include <sim_cpu.h>

#include <mutex>

namespace {

constexpr uint32_t kMsisHz = 4000000;
constexpr uint32_t kHsi16Hz = 16000000;
constexpr uint32_t kHseHz = 16000000;

// The defaults together with the constructor are the power-on state, which sim_rcc_power_on
// restores by assigning a fresh object.
struct Rcc {
    uint32_t enable[SimRccGateCount] = {};
    uint32_t reset[SimRccGateCount] = {};
    // Counts completed pulses for each gate and bit, added when a held bit is released.
    uint32_t reset_pulses[SimRccGateCount][32] = {};

    bool osc_on[SimRccOscCount] = {};
    // Set when an injected failure stops the low-speed crystal: it still reads as on but no longer
    // as ready.
    bool lse_dead = false;
    uint8_t lse_drive = 0;
    bool lse_system_path = false;

    // Zeroed, so m is 0 and the PLL cannot lock before it has been configured.
    SimRccPll pll{};
    bool pll_on = false;

    SimRccSysclk sysclk = SimRccSysclkMsis;
    // Never 0, because the setter refuses that value.
    uint32_t divider[SimRccBusCount] = {1, 1, 1, 1};
    SimRccKernelSource kernel[SimRccKernelCount] = {};

    uint32_t flash_latency = 0;
    bool prefetch = false;
    uint32_t voltage_range = 4;
    bool io2_valid = false;
    bool ucpd_dbdis = false;

    bool hse_css = false;
    bool hse_css_fired = false;
    bool lse_css = false;
    bool lse_css_failed = false;

    // The system clock starts on MSIS, so that oscillator has to be running from the start.
    Rcc() { osc_on[SimRccOscMsis] = true; }
};

// Not recursive: code holding it must use the helpers below, as calling a public function from
// there would deadlock.
std::mutex g_mutex;
Rcc g_rcc;

using Guard = std::lock_guard<std::mutex>;

// The enum arrives from C callers and can carry any integer, so it is checked before it indexes an
// array.
bool valid_gate(SimRccGate gate) {
    return gate >= 0 && gate < SimRccGateCount;
}

// Expects g_mutex to be held and osc to be a valid index.
bool osc_ready_locked(SimRccOsc osc) {
    if(osc == SimRccOscLse && g_rcc.lse_dead) return false;
    return g_rcc.osc_on[osc];
}

// Gives 0 for no source or one that is not ready, which the callers take as no clock.
uint32_t pll_source_hz(SimRccPllSource source) {
    switch(source) {
    case SimRccPllSourceMsis:
        return osc_ready_locked(SimRccOscMsis) ? kMsisHz : 0;
    case SimRccPllSourceHsi16:
        return osc_ready_locked(SimRccOscHsi16) ? kHsi16Hz : 0;
    case SimRccPllSourceHse:
        return osc_ready_locked(SimRccOscHse) ? kHseHz : 0;
    default:
        return 0;
    }
}

// Lock is worked out on each call, not stored, so switching the source oscillator off unlocks the
// PLL at once. The test of m also protects the division in pll_output_locked.
bool pll_locked_locked() {
    return g_rcc.pll_on && g_rcc.pll.m != 0 && pll_source_hz(g_rcc.pll.source) != 0;
}

uint32_t pll_output_locked(char output) {
    if(!pll_locked_locked()) return 0;
    // With a 16 MHz source, m = 4, n = 80 and r = 2, this gives 4 MHz * 80 = 320 MHz, and R
    // delivers 160 MHz. The sum is 64 bits wide because 16 MHz * 512 would not fit in 32. Dividing
    // by m first drops any fraction of a hertz.
    uint64_t vco = uint64_t(pll_source_hz(g_rcc.pll.source)) / g_rcc.pll.m * g_rcc.pll.n;
    uint32_t divider = 0;
    bool enabled = false;
    switch(output) {
    case 'p':
        divider = g_rcc.pll.p, enabled = g_rcc.pll.p_enabled;
        break;
    case 'q':
        divider = g_rcc.pll.q, enabled = g_rcc.pll.q_enabled;
        break;
    case 'r':
        divider = g_rcc.pll.r, enabled = g_rcc.pll.r_enabled;
        break;
    default:
        return 0;
    }
    // A divider of 0 counts as an output that is off, which avoids dividing by zero.
    if(!enabled || divider == 0) return 0;
    return uint32_t(vco / divider);
}

} // namespace

extern "C" {

uint32_t sim_rcc_gate_get_enable(SimRccGate gate) {
    if(!valid_gate(gate)) return 0;
    Guard guard(g_mutex);
    return g_rcc.enable[gate];
}

void sim_rcc_gate_set_enable(SimRccGate gate, uint32_t mask, bool on) {
    if(!valid_gate(gate)) return;
    Guard guard(g_mutex);
    if(on) {
        g_rcc.enable[gate] |= mask;
    } else {
        g_rcc.enable[gate] &= ~mask;
    }
}

uint32_t sim_rcc_gate_get_reset(SimRccGate gate) {
    if(!valid_gate(gate)) return 0;
    Guard guard(g_mutex);
    return g_rcc.reset[gate];
}

void sim_rcc_gate_set_reset(SimRccGate gate, uint32_t mask, bool asserted) {
    if(!valid_gate(gate)) return;
    Guard guard(g_mutex);
    if(asserted) {
        g_rcc.reset[gate] |= mask;
        return;
    }
    // Only bits that were really held count as a pulse. With the reset word at 0x5 and a mask of
    // 0x6, bit 2 is counted, bit 1 is not, and the word becomes 0x1.
    uint32_t released = g_rcc.reset[gate] & mask;
    for(uint32_t bit = 0; bit < 32; bit++) {
        if(released & (1u << bit)) g_rcc.reset_pulses[gate][bit]++;
    }
    g_rcc.reset[gate] &= ~mask;
}

uint32_t sim_rcc_gate_get_reset_count(SimRccGate gate, uint32_t bit) {
    if(!valid_gate(gate) || bit >= 32) return 0;
    Guard guard(g_mutex);
    return g_rcc.reset_pulses[gate][bit];
}

void sim_rcc_osc_set(SimRccOsc osc, bool on) {
    if(osc < 0 || osc >= SimRccOscCount) return;
    Guard guard(g_mutex);
    g_rcc.osc_on[osc] = on;
    // Switching the crystal on again revives it after an injected stop, even if it was never
    // switched off.
    if(osc == SimRccOscLse && on) g_rcc.lse_dead = false;
}

bool sim_rcc_osc_is_on(SimRccOsc osc) {
    if(osc < 0 || osc >= SimRccOscCount) return false;
    Guard guard(g_mutex);
    return g_rcc.osc_on[osc];
}

bool sim_rcc_osc_is_ready(SimRccOsc osc) {
    if(osc < 0 || osc >= SimRccOscCount) return false;
    Guard guard(g_mutex);
    return osc_ready_locked(osc);
}

void sim_rcc_lse_set_drive(uint8_t drive) {
    Guard guard(g_mutex);
    // Only the low two bits are kept, so 5 is stored as 1.
    g_rcc.lse_drive = drive & 3u;
}

uint8_t sim_rcc_lse_get_drive(void) {
    Guard guard(g_mutex);
    return g_rcc.lse_drive;
}

void sim_rcc_lse_set_system_path(bool on) {
    Guard guard(g_mutex);
    g_rcc.lse_system_path = on;
}

bool sim_rcc_lse_get_system_path(void) {
    Guard guard(g_mutex);
    return g_rcc.lse_system_path;
}

// Values are stored without range checks. A zero m or output divider shows up later as a frequency
// of 0. To change a running PLL, stop it, configure it and start it again.
void sim_rcc_pll1_configure(const SimRccPll* config) {
    if(!config) return;
    Guard guard(g_mutex);
    // The hardware ignores configuration writes while the PLL runs.
    if(g_rcc.pll_on) return;
    g_rcc.pll = *config;
}

void sim_rcc_pll1_get(SimRccPll* config) {
    if(!config) return;
    Guard guard(g_mutex);
    *config = g_rcc.pll;
}

// To stop a PLL that drives the system, first select another ready source with
// sim_rcc_sysclk_select.
void sim_rcc_pll1_set(bool on) {
    Guard guard(g_mutex);
    // The PLL that clocks the system cannot be stopped.
    if(!on && g_rcc.sysclk == SimRccSysclkPll1) return;
    g_rcc.pll_on = on;
}

bool sim_rcc_pll1_is_locked(void) {
    Guard guard(g_mutex);
    return pll_locked_locked();
}

uint32_t sim_rcc_pll1_output_hz(char output) {
    Guard guard(g_mutex);
    return pll_output_locked(output);
}

// A source that is not ready, or an unknown value, leaves the current one in place without an
// error, so callers confirm the switch with sim_rcc_sysclk_get_status.
void sim_rcc_sysclk_select(SimRccSysclk source) {
    Guard guard(g_mutex);
    bool ready = false;
    switch(source) {
    case SimRccSysclkMsis:
        ready = osc_ready_locked(SimRccOscMsis);
        break;
    case SimRccSysclkHsi16:
        ready = osc_ready_locked(SimRccOscHsi16);
        break;
    case SimRccSysclkHse:
        ready = osc_ready_locked(SimRccOscHse);
        break;
    case SimRccSysclkPll1:
        // The system clock uses the R output, so a locked PLL with R disabled or its divider at 0
        // is not accepted.
        ready = pll_output_locked('r') != 0;
        break;
    }
    if(ready) g_rcc.sysclk = source;
}

SimRccSysclk sim_rcc_sysclk_get_status(void) {
    Guard guard(g_mutex);
    return g_rcc.sysclk;
}

// This is the rate before the bus dividers, which are not applied here.
uint32_t sim_rcc_sysclk_hz(void) {
    Guard guard(g_mutex);
    switch(g_rcc.sysclk) {
    case SimRccSysclkMsis:
        return kMsisHz;
    case SimRccSysclkHsi16:
        return kHsi16Hz;
    case SimRccSysclkHse:
        return kHseHz;
    case SimRccSysclkPll1:
        return pll_output_locked('r');
    }
    // Reached only if the stored source is none of the listed values.
    return 0;
}

void sim_rcc_set_divider(SimRccBus bus, uint32_t divider) {
    // A refused call keeps the earlier divider.
    if(bus < 0 || bus >= SimRccBusCount || divider == 0) return;
    Guard guard(g_mutex);
    g_rcc.divider[bus] = divider;
}

uint32_t sim_rcc_get_divider(SimRccBus bus) {
    // An unknown bus gives 0, so check the bus before dividing by the result.
    if(bus < 0 || bus >= SimRccBusCount) return 0;
    Guard guard(g_mutex);
    return g_rcc.divider[bus];
}

void sim_rcc_kernel_select(SimRccKernel peripheral, SimRccKernelSource source) {
    if(peripheral < 0 || peripheral >= SimRccKernelCount) return;
    Guard guard(g_mutex);
    // The choice is only recorded: neither the source value nor the readiness of its clock is
    // checked.
    g_rcc.kernel[peripheral] = source;
}

SimRccKernelSource sim_rcc_kernel_get(SimRccKernel peripheral) {
    if(peripheral < 0 || peripheral >= SimRccKernelCount) return SimRccKernelSourceDefault;
    Guard guard(g_mutex);
    return g_rcc.kernel[peripheral];
}

void sim_rcc_flash_set_latency(uint32_t wait_states) {
    Guard guard(g_mutex);
    // Keeps four bits, so 17 would be stored as 1. The value is not compared with the system clock
    // rate.
    g_rcc.flash_latency = wait_states & 0x0Fu;
}

uint32_t sim_rcc_flash_get_latency(void) {
    Guard guard(g_mutex);
    return g_rcc.flash_latency;
}

void sim_rcc_flash_set_prefetch(bool on) {
    Guard guard(g_mutex);
    g_rcc.prefetch = on;
}

bool sim_rcc_flash_get_prefetch(void) {
    Guard guard(g_mutex);
    return g_rcc.prefetch;
}

void sim_rcc_pwr_set_voltage_range(uint32_t range) {
    // Values outside 1 to 4 are ignored and the earlier range stays.
    if(range < 1 || range > 4) return;
    Guard guard(g_mutex);
    g_rcc.voltage_range = range;
}

uint32_t sim_rcc_pwr_get_voltage_range(void) {
    Guard guard(g_mutex);
    return g_rcc.voltage_range;
}

// A new range applies at once, so a loop polling this ends on its first read.
bool sim_rcc_pwr_voltage_ready(void) {
    return true;
}

void sim_rcc_pwr_set_io2_valid(bool valid) {
    Guard guard(g_mutex);
    g_rcc.io2_valid = valid;
}

bool sim_rcc_pwr_get_io2_valid(void) {
    Guard guard(g_mutex);
    return g_rcc.io2_valid;
}

void sim_rcc_pwr_set_ucpd_dead_battery_disabled(bool disabled) {
    Guard guard(g_mutex);
    g_rcc.ucpd_dbdis = disabled;
}

bool sim_rcc_pwr_get_ucpd_dead_battery_disabled(void) {
    Guard guard(g_mutex);
    return g_rcc.ucpd_dbdis;
}

// Switching this off does not clear a recorded failure; that takes sim_rcc_hse_css_clear. The
// low-speed crystal's security differs, as switching it off clears its flag.
void sim_rcc_hse_css_set(bool on) {
    Guard guard(g_mutex);
    g_rcc.hse_css = on;
}

bool sim_rcc_hse_css_is_on(void) {
    Guard guard(g_mutex);
    return g_rcc.hse_css;
}

bool sim_rcc_hse_css_fired(void) {
    Guard guard(g_mutex);
    return g_rcc.hse_css_fired;
}

void sim_rcc_hse_css_clear(void) {
    Guard guard(g_mutex);
    g_rcc.hse_css_fired = false;
}

void sim_rcc_lse_css_set(bool on) {
    Guard guard(g_mutex);
    g_rcc.lse_css = on;
    // Switching the security off acknowledges a failure.
    if(!on) g_rcc.lse_css_failed = false;
}

bool sim_rcc_lse_css_is_on(void) {
    Guard guard(g_mutex);
    return g_rcc.lse_css;
}

bool sim_rcc_lse_css_failed(void) {
    Guard guard(g_mutex);
    return g_rcc.lse_css_failed;
}

// With the security off nothing happens, and the tamper line stays quiet too. Without
// crystal_stops the failure is still recorded, but the crystal keeps reading as ready.
void sim_rcc_inject_lse_failure(bool crystal_stops) {
    {
        Guard guard(g_mutex);
        if(!g_rcc.lse_css) return;
        g_rcc.lse_css_failed = true;
        if(crystal_stops) g_rcc.lse_dead = true;
    }
    // Raised after the guard is released, so code that runs in response can call back into this
    // module without blocking on the mutex.
    sim_nvic_set_pending(SIM_RCC_TAMP_IRQN);
}

// The crystal stays on and ready; only the flag changes, and it stays until it is cleared or the
// power-on state is restored.
void sim_rcc_inject_hse_failure(void) {
    Guard guard(g_mutex);
    if(!g_rcc.hse_css) return;
    g_rcc.hse_css_fired = true;
}

void sim_rcc_power_on(void) {
    Guard guard(g_mutex);
    // Reset pulse counts and recorded crystal failures go as well. The mutex lives outside the
    // object, so it stays held during the assignment.
    g_rcc = Rcc();
}

} // extern "C"
