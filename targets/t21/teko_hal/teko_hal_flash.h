#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Start of flash. In the simulator the firmware image is the program's own image, so this is where the
 * host loaded it (on the device 0x08000000). */
uintptr_t teko_hal_flash_get_base(void);
/** End of flash: the base plus the size the flash-size register reports (KiB, 16 bits); 0 or 0xFFFF read as
 * 4 MiB. */
uintptr_t teko_hal_flash_get_free_end_address(void);
/** Simulator: the flash-size register (KiB). By default it covers the program's code and constant data. */
uint16_t teko_hal_flash_get_size_register(void);
void teko_hal_flash_set_size_register(uint16_t kib);

#ifdef __cplusplus
}
#endif
