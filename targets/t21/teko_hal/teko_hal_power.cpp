#include "teko_hal_power.h"

#include "teko_hal_cortex.h"

#include <core/check.h>
#include <core/critical.h>

namespace {

TekoHalPower g_power;

} // namespace

extern "C" {

void teko_hal_power_reset(void) {
    teko_hal_cortex_system_reset();
}

void teko_hal_power_insomnia_enter(void) {
    TEKO_CRITICAL_ENTER();
    teko_assert(g_power.insomnia < UINT8_MAX);
    g_power.insomnia++;
    TEKO_CRITICAL_EXIT();
}

void teko_hal_power_insomnia_exit(void) {
    TEKO_CRITICAL_ENTER();
    teko_assert(g_power.insomnia > 0);
    g_power.insomnia--;
    TEKO_CRITICAL_EXIT();
}

bool teko_hal_power_sleep_available(void) {
    return g_power.insomnia == 0;
}

} // extern "C"
