#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Name of a processor exception (interrupt n is exception n + 16) from the chip's vector table; null for
 * numbers without a vector. */
const char* teko_hal_interrupt_get_name(uint8_t exception_number);
/** CPU cycles spent in the routines of the interrupt slots since start, wrapping at 32 bits. */
uint32_t teko_hal_interrupt_get_time_in_isr_total(void);
/** Adds the cycles one slot routine took (called by the slot dispatch, in interrupt context). */
void teko_hal_interrupt_account_time(uint32_t cycles);

#ifdef __cplusplus
}
#endif
