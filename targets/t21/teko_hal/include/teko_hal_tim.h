#pragma once

// The front display's two timers: TIM5 paces the row scan (one line per period, its update event the row DMA's
// trigger and the grey clock's start, compare 1 the point where a frame transfer may begin, channel 2 the row
// register's latch) and TIM8 gives the grey-scale clock, one burst per line.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t prescaler; /**< counter clock = 160 MHz / prescaler */
    uint32_t period; /**< counts a line */
    uint32_t sync_compare; /**< count of the synchronisation point (compare 1, toggle mode) */
    uint32_t latch_compare; /**< count at which the row latch falls (compare 2, PWM mode 1) */
} TekoHalLineTimerConfig;

typedef struct {
    uint32_t prescaler; /**< counter clock = 160 MHz / prescaler */
    uint32_t period; /**< counts a grey clock pulse */
    uint32_t pulses; /**< pulses a burst */
} TekoHalGreyClockConfig;

/** Clocks and programs TIM5 (stopped), its latch pin, and its interrupt line at the highest hardware priority with
 * compare 1's interrupt off. The vector handler is TIM5_IRQHandler, which must not call the kernel. */
void teko_hal_tim_line_timer_init(const TekoHalLineTimerConfig* config);
void teko_hal_tim_line_timer_start(void);
/** Stops and unclocks TIM5, disables its interrupt line; the latch pin becomes an input with pull-down. */
void teko_hal_tim_line_timer_deinit(void);
/** Clears compare 1's flag and turns its interrupt on or off. */
void teko_hal_tim_line_timer_sync_interrupt(bool on);
/** True when compare 1's flag is set (read in the handler). */
bool teko_hal_tim_line_timer_sync_pending(void);

/** Clocks and programs TIM8 as a one-pulse burst started by every TIM5 update, on the grey clock pin. */
void teko_hal_tim_grey_clock_init(const TekoHalGreyClockConfig* config);
void teko_hal_tim_grey_clock_deinit(void);

void TIM5_IRQHandler(void);

#ifdef __cplusplus
}
#endif
