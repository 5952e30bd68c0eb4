#pragma once

// Kernel tick and idle hooks.

#ifdef __cplusplus
extern "C" {
#endif

/** Logs "Init OK". */
void teko_hal_os_init(void);
/** SysTick interrupt body: hands the tick to the kernel once the scheduler runs. */
void teko_hal_os_tick(void);

#ifdef __cplusplus
}
#endif
