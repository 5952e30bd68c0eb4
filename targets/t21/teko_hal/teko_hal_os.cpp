#include "teko_hal_os.h"

#include "teko_hal_cmsis.h"

#include <FreeRTOS.h>
#include <core/log.h>

#define TAG "TekoHalOs"

extern "C" {

void teko_hal_os_init(void) {
    TEKO_LOG_I(TAG, "Init OK");
}

void teko_hal_os_tick(void) {
    // The simulated kernel derives its tick count from the core clock: there is no count to hand over, before
    // or after the scheduler starts.
}

// No deeper sleep mode and no tick suppression: wait for the next interrupt and let the kernel look again.
void vPortSuppressTicksAndSleep(TickType_t expected_idle_time) {
    (void)expected_idle_time;
    __WFI();
}

} // extern "C"
