#pragma once

// Timers TIM5 (the front display's line timer) and TIM8 (its grey-scale clock) of the simulated chip, kept by
// meaning: prescaler, auto-reload, channel modes and compares, one-pulse, repetition, slave and master modes.
// Nothing runs per count: flags, positions and events are computed from the time the counter was started, and
// a device event exists only while an interrupt that needs one is enabled. The update event of TIM5 is the
// GPDMA trigger SimGpdmaTriggerTim5Trgo; TIM8 in trigger slave mode starts a burst on each of them.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimTim SimTim;
extern SimTim sim_tim5, sim_tim8;

#define SIM_TIM_CHANNELS 4u

typedef enum {
    SimTimOutputFrozen = 0,
    SimTimOutputToggle = 3,
    SimTimOutputPwm1 = 6,
    SimTimOutputPwm2 = 7,
} SimTimOutputMode;

typedef enum {
    SimTimSlaveDisabled = 0,
    SimTimSlaveTrigger = 6, /**< the counter starts on the master's trigger output */
} SimTimSlaveMode;

typedef enum {
    SimTimMasterReset = 0,
    SimTimMasterUpdate = 2, /**< trigger output on every update event */
} SimTimMasterMode;

typedef struct {
    SimTimOutputMode mode;
    uint32_t compare;
    bool output; /**< CCxE */
    bool complementary_output; /**< CCxNE */
    bool inverted; /**< polarity of the output that is on */
} SimTimChannel;

typedef struct {
    uint32_t prescaler; /**< PSC: the counter runs at the timer clock / (prescaler + 1) */
    uint32_t auto_reload; /**< ARR: a period is auto_reload + 1 counts */
    bool preload;
    bool one_pulse;
    uint32_t repetition; /**< RCR: a one-pulse burst is repetition + 1 periods */
    SimTimSlaveMode slave_mode;
    SimTimMasterMode master_mode;
    SimTimChannel channel[SIM_TIM_CHANNELS];
    bool main_output; /**< MOE */
} SimTimConfig;

/* Interrupt enables (DIER) and flags (SR) at the hardware's bit positions. */
#define SIM_TIM_UIF (1u << 0)
#define SIM_TIM_CC1IF (1u << 1)
#define SIM_TIM_CC2IF (1u << 2)

void sim_tim_set_config(SimTim* tim, const SimTimConfig* config);
void sim_tim_get_config(const SimTim* tim, SimTimConfig* config);
/** CEN: setting it restarts the count from 0 now. */
void sim_tim_set_enabled(SimTim* tim, bool on);
bool sim_tim_get_enabled(const SimTim* tim);
/** True while the counter runs: enabled, or a trigger slave whose master is running (TIM8 follows TIM5). */
bool sim_tim_is_counting(const SimTim* tim);
void sim_tim_set_interrupts(SimTim* tim, uint32_t dier);
uint32_t sim_tim_get_interrupts(const SimTim* tim);
uint32_t sim_tim_get_flags(const SimTim* tim);
void sim_tim_clear_flags(SimTim* tim, uint32_t flags);
/** Whole periods since the counter started (0 when stopped), and the time of one period. */
uint64_t sim_tim_get_periods(const SimTim* tim);
uint64_t sim_tim_get_period_ns(const SimTim* tim);
/** Everything as after reset: stopped, zeroed, no interrupts. */
void sim_tim_reset(SimTim* tim);

#ifdef __cplusplus
}
#endif
