#include "teko_hal_power.h"

#include "sim_cpu.h"

extern "C" void teko_hal_power_reset(void) {
    sim_cpu_reset();
}
