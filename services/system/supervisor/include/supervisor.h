#pragma once

// Full-screen warnings above everything else on both displays, and what the device does about them: power off
// 30 s after the battery turned critical, reboot after a co-processor link or JavaScript failure once the
// device has been up for 30 s (never with the Debug flag), repair of a missing storage partition on Ok.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Logs of earlier link failures are kept: the first free of these names is written, none once all are taken. */
#define SUPERVISOR_FAILURE_LOG_PATH "/ext/intercom_failure_log.txt"
#define SUPERVISOR_FAILURE_LOG_COUNT 10u

/** Service body "Supervisor"; never returns. */
int32_t supervisor_start(void* context);

#ifdef __cplusplus
}
#endif
