#pragma once

// Resets, the co-processor's reset line and the count of holders that forbid deep sleep.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t insomnia; /**< holders that forbid deep sleep */
} TekoHalPower;

/** System reset; never returns. In the simulator the reset handler re-executes the program. */
__attribute__((noreturn)) void teko_hal_power_reset(void);

/** Resets the radio co-processor; with `to_dfu` it comes up in its bootloader. Blocks 20 ms (170 ms with
 * `to_dfu`); threads only. */
void teko_hal_power_reset_917(bool to_dfu);

/** Count a holder in or out (entering at 255 or leaving at 0 is fatal). */
void teko_hal_power_insomnia_enter(void);
void teko_hal_power_insomnia_exit(void);
/** True when nobody forbids deep sleep. */
bool teko_hal_power_sleep_available(void);

#ifdef __cplusplus
}
#endif
