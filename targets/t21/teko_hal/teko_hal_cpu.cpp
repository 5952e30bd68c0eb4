/*
 * Reads the cycle counter and gives cycles per microsecond, 160 at 160 MHz.
 */
#include "teko_hal_cpu.h"

#include "sim_cpu.h"

extern "C" uint32_t teko_hal_cpu_get_cycle_count(void) {
    return sim_cpu_get_cycle_count();
}

extern "C" uint32_t teko_hal_cpu_get_cycles_per_us(void) {
    return sim_cpu_get_core_clock_hz() / 1000000u;
}
