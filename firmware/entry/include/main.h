#pragma once

// The firmware's entry and the hardware layer's start-up orders.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The entry the reset handler calls (the simulator calls it once the board is ready); never returns. */
int firmware_main(void);
/** Body of the thread "Init". */
int32_t init_task(void* context);

/** Before the scheduler. */
void teko_hal_init_early(void);
/** On "Init". */
void teko_hal_init(void);
/** Undoes the early set-up before a jump into the chip's bootloader. */
void teko_hal_deinit_early(void);

#ifdef __cplusplus
}
#endif
