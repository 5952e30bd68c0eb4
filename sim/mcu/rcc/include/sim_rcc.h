#pragma once

// Reset-and-clock controller of the simulated microcontroller, with the few power-controller and flash-interface
// bits that the clock set-up touches. Registers are modelled by meaning, not by bit position: eight gate registers
// (enable and reset words), the oscillators with their ready flags, PLL1, the system clock switch, the bus
// dividers, kernel clock selections and the clock-security systems of both crystals. Oscillators and the PLL are
// ready as soon as they are switched on, so polling loops end on their first read.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SimRccGateAhb1 = 0,
    SimRccGateAhb2Grp1 = 1,
    SimRccGateAhb3 = 2,
    SimRccGateAhb2Grp2 = 3,
    SimRccGateApb1Grp1 = 4,
    SimRccGateApb1Grp2 = 5,
    SimRccGateApb2 = 6,
    SimRccGateApb3 = 7,
    SimRccGateCount = 8,
} SimRccGate;

/** Clock enable word of a gate register (bit set: clock running). */
uint32_t sim_rcc_gate_get_enable(SimRccGate gate);
void sim_rcc_gate_set_enable(SimRccGate gate, uint32_t mask, bool on);
/** Reset word of a gate register (bit set: peripheral held in reset). */
uint32_t sim_rcc_gate_get_reset(SimRccGate gate);
void sim_rcc_gate_set_reset(SimRccGate gate, uint32_t mask, bool asserted);
/** Number of reset pulses (assert after release) seen on one bit, for tests of reset sequences. */
uint32_t sim_rcc_gate_get_reset_count(SimRccGate gate, uint32_t bit);

typedef enum {
    SimRccOscMsis = 0, /**< 4 MHz multi-speed oscillator, the system clock out of reset */
    SimRccOscHsi16 = 1,
    SimRccOscHse = 2, /**< 16 MHz crystal */
    SimRccOscLse = 3, /**< 32.768 kHz crystal */
    SimRccOscMsik = 4, /**< multi-speed oscillator for kernel clocks */
    SimRccOscHsi48 = 5,
    SimRccOscCount = 6,
} SimRccOsc;

void sim_rcc_osc_set(SimRccOsc osc, bool on);
bool sim_rcc_osc_is_on(SimRccOsc osc);
bool sim_rcc_osc_is_ready(SimRccOsc osc);
/** Low-speed crystal drive strength 0 (lowest) to 3 and its path to the system (LSESYSEN). */
void sim_rcc_lse_set_drive(uint8_t drive);
uint8_t sim_rcc_lse_get_drive(void);
void sim_rcc_lse_set_system_path(bool on);
bool sim_rcc_lse_get_system_path(void);

typedef enum {
    SimRccPllSourceNone = 0,
    SimRccPllSourceMsis = 1,
    SimRccPllSourceHsi16 = 2,
    SimRccPllSourceHse = 3,
} SimRccPllSource;

typedef enum {
    SimRccPllRange4To8 = 0,
    SimRccPllRange8To16 = 1,
} SimRccPllRange;

typedef struct {
    SimRccPllSource source;
    SimRccPllRange input_range;
    uint32_t m; /**< input divider 1..16 */
    uint32_t n; /**< multiplier 4..512 */
    uint32_t p, q, r; /**< output dividers 1..128 */
    bool p_enabled, q_enabled, r_enabled;
} SimRccPll;

/** Configuration may change only while the PLL is off (a change while it runs is ignored and counted). */
void sim_rcc_pll1_configure(const SimRccPll* config);
void sim_rcc_pll1_get(SimRccPll* config);
void sim_rcc_pll1_set(bool on);
bool sim_rcc_pll1_is_locked(void);
/** Output frequency in Hz of P ('p'), Q ('q') or R ('r'); 0 when that output is off or the PLL is unlocked. */
uint32_t sim_rcc_pll1_output_hz(char output);

typedef enum {
    SimRccSysclkMsis = 0,
    SimRccSysclkHsi16 = 1,
    SimRccSysclkHse = 2,
    SimRccSysclkPll1 = 3,
} SimRccSysclk;

/** Requests a system clock source; the switch happens only when the source is ready. */
void sim_rcc_sysclk_select(SimRccSysclk source);
SimRccSysclk sim_rcc_sysclk_get_status(void);
uint32_t sim_rcc_sysclk_hz(void);

typedef enum {
    SimRccBusAhb = 0,
    SimRccBusApb1 = 1,
    SimRccBusApb2 = 2,
    SimRccBusApb3 = 3,
    SimRccBusCount = 4,
} SimRccBus;

void sim_rcc_set_divider(SimRccBus bus, uint32_t divider);
uint32_t sim_rcc_get_divider(SimRccBus bus);

typedef enum {
    SimRccKernelSdmmc = 0,
    SimRccKernelSai1 = 1,
    SimRccKernelRng = 2,
    SimRccKernelCount = 3,
} SimRccKernel;

typedef enum {
    SimRccKernelSourceDefault = 0, /**< the reset selection */
    SimRccKernelSourcePll1P = 1,
    SimRccKernelSourcePll1Q = 2,
    SimRccKernelSourceHsi16 = 3,
    SimRccKernelSourceHsi48 = 4,
    SimRccKernelSourceMsik = 5,
} SimRccKernelSource;

void sim_rcc_kernel_select(SimRccKernel peripheral, SimRccKernelSource source);
SimRccKernelSource sim_rcc_kernel_get(SimRccKernel peripheral);

/* ---- flash wait states and supply (flash interface and power controller bits the clock set-up uses) ---- */
void sim_rcc_flash_set_latency(uint32_t wait_states);
uint32_t sim_rcc_flash_get_latency(void);
void sim_rcc_flash_set_prefetch(bool on);
bool sim_rcc_flash_get_prefetch(void);
/** Core voltage range 1 (highest performance) to 4; ready at once. */
void sim_rcc_pwr_set_voltage_range(uint32_t range);
uint32_t sim_rcc_pwr_get_voltage_range(void);
bool sim_rcc_pwr_voltage_ready(void);
void sim_rcc_pwr_set_io2_valid(bool valid);
bool sim_rcc_pwr_get_io2_valid(void);
/** USB Power Delivery dead-battery disable bit. */
void sim_rcc_pwr_set_ucpd_dead_battery_disabled(bool disabled);
bool sim_rcc_pwr_get_ucpd_dead_battery_disabled(void);

/* ---- clock-security systems ---- */
#define SIM_RCC_TAMP_IRQN 4u /**< the tamper line, which carries the low-speed crystal's security event */

void sim_rcc_hse_css_set(bool on);
bool sim_rcc_hse_css_is_on(void);
/** Flag of a high-speed crystal failure (the event goes to the NMI). */
bool sim_rcc_hse_css_fired(void);
void sim_rcc_hse_css_clear(void);

void sim_rcc_lse_css_set(bool on);
bool sim_rcc_lse_css_is_on(void);
bool sim_rcc_lse_css_failed(void);

/** Test control: the low-speed crystal fails while its security is on. With `crystal_stops` the crystal is no
 * longer ready; otherwise it recovers at once. Raises the tamper line. */
void sim_rcc_inject_lse_failure(bool crystal_stops);
/** Test control: the high-speed crystal fails while its security is on; sets the flag (no line is raised: the NMI
 * is not one of the controller's lines). */
void sim_rcc_inject_hse_failure(void);

/** Power-on state: everything as after reset (MSIS 4 MHz system clock, every gate off, nothing in reset). */
void sim_rcc_power_on(void);

#ifdef __cplusplus
}
#endif
