/*
 * Sets and reads back the simulator's debug-in-low-power switch, keeping no copy of its own.
 */
#include "teko_hal_debug.h"

#include <sim_scb.h>

extern "C" void teko_hal_debug_enable(void) {
    sim_scb_set_debug_in_low_power(true);
}

extern "C" void teko_hal_debug_disable(void) {
    sim_scb_set_debug_in_low_power(false);
}

extern "C" bool teko_hal_debug_is_enabled(void) {
    return sim_scb_get_debug_in_low_power();
}
