#pragma once

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

/** True in an interrupt handler; once the scheduler has started, also with interrupts masked (PRIMASK). */
bool teko_kernel_is_irq_or_masked(void);
/** The scheduler is started and not suspended. */
bool teko_kernel_is_running(void);
/** Always 1000. */
uint32_t teko_kernel_get_tick_frequency(void);
/** Kernel tick count (1 ms, wrapping). */
uint32_t teko_get_tick(void);
/** 1 tick = 1 ms: the argument unchanged. */
uint32_t teko_ms_to_ticks(uint32_t milliseconds);

/** Blocks the calling thread; 0 yields to threads of the same priority. Fatal in an interrupt, with interrupts
 * masked or on the idle task. */
void teko_delay_tick(uint32_t ticks);
/** From a running thread: teko_delay_tick(ms + 1) (0, 0xFFFFFFFE, 0xFFFFFFFF unchanged); elsewhere spins. */
void teko_delay_ms(uint32_t milliseconds);
/** Spins on the CPU cycle counter. */
void teko_delay_us(uint32_t microseconds);

#ifdef __cplusplus
}
#endif
