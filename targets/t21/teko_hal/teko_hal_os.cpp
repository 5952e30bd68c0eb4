#include "teko_hal_os.h"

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

} // extern "C"
