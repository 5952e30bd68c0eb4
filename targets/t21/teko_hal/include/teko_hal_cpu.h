#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Free-running CPU cycle counter, wrapping at 32 bits. */
uint32_t teko_hal_cpu_get_cycle_count(void);
/** Core clock / 1,000,000: 4 before the late clock set-up, 160 after. */
uint32_t teko_hal_cpu_get_cycles_per_us(void);

#ifdef __cplusplus
}
#endif
