#pragma once

// Who needs the screens awake: holders take a lock; when the last one is released both displays and the light
// sensor sleep, and the next lock wakes them. The service starts with one lock held.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_LOW_POWER "low_power"

typedef enum {
    LowPowerApiMessageLock = 0,
    LowPowerApiMessageUnlock = 1,
} LowPowerApiMessage;

typedef struct LowPower LowPower;

/** Service body "LowPowerSrv"; never returns. */
int32_t low_power_srv(void* context);

// From any thread; they return before the service has acted. A request that cannot be queued within 1000 ms
// is still counted: the service takes it up once its queue has drained.
void low_power_lock(LowPower* low_power);
void low_power_unlock(LowPower* low_power);

#ifdef __cplusplus
}
#endif
