#pragma once

// Shared by the tests of the hardware layer and what sits on it: the board's models from power-on, crash
// expectations, captured log.

#include <crash_test.h>
#include <log_capture.h>

#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_mpu.h>
#include <sim_rcc.h>
#include <sim_rng.h>
#include <sim_scb.h>

namespace hal_test {

inline void power_on_models() {
    sim_rcc_power_on();
    sim_scb_power_on();
    sim_mpu_power_on();
    sim_gpdma_power_on();
    sim_rng_power_on();
    sim_cpu_set_core_clock_hz(4000000);
}

} // namespace hal_test
