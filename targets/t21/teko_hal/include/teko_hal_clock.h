#pragma once

// System clocks: 4 MHz from reset, 160 MHz from PLL1 on the 16 MHz crystal after the late set-up; SysTick at 1 kHz
// throughout.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Peripherals whose kernel clock can be asked for. */
typedef enum {
    TekoHalClockHwSdMmc12 = 0,
    TekoHalClockHwSAI1 = 1,
} TekoHalClockHW;

/** Records the 4 MHz reset clock and runs SysTick at 1 kHz without its interrupt. */
void teko_hal_clock_init_early(void);
/** The full clock tree; logs "Init OK". */
void teko_hal_clock_init(void);
void teko_hal_clock_deinit_early(void);
/** Kernel clock of a peripheral in Hz; its source must be PLL1's P output as the late set-up made it. */
uint32_t teko_hal_clock_get_freq(TekoHalClockHW hw);

#ifdef __cplusplus
}
#endif
