#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/** System reset; never returns. In the simulator the reset handler re-executes the program. */
__attribute__((noreturn)) void teko_hal_power_reset(void);

#ifdef __cplusplus
}
#endif
