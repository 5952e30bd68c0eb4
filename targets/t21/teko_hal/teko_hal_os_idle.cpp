// The kernel's idle hook. Kept apart from the module's set-up: the kernel pulls it into every program that links
// it, so it needs nothing but the core.

#include "teko_hal_cmsis.h"

#include <FreeRTOS.h>

// No deeper sleep mode and no tick suppression: wait for the next interrupt and let the kernel look again.
extern "C" void vPortSuppressTicksAndSleep(TickType_t expected_idle_time) {
    (void)expected_idle_time;
    __WFI();
}
