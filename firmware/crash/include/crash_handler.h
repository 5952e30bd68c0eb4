#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Crash policy: true to reboot, false to halt. `dap_debug` is true when a debugger is attached. */
bool teko_crash_handler(bool dap_debug);

#ifdef __cplusplus
}
#endif
