#pragma once

// Identity of the simulated chip: the 12-byte unique ID (at 0x0BFA0700 on the chip), the flash-size register
// (KiB) and the user option bytes. Kept in memory, or in a text file of the state folder when one is loaded:
// "uid=<24 hex digits>", "flash_kib=<decimal or auto>", "options=<hex>", one a line.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_IDENTITY_UID_DEVICE_ADDRESS 0x0BFA0700u
#define SIM_IDENTITY_UID_SIZE 12u

/** User option: pull-up on PA15 (the USB Power Delivery CC1 line) in the dead-battery state. Clear by default (a
 * chip that has had its first boot), so an in-process boot does not reset; set it to see the one-time fix. */
#define SIM_IDENTITY_OPTION_PA15_PUPEN (1u << 16)

/** The UID as the chip's memory holds it (byte at 0x0BFA0700 first). */
const uint8_t* sim_identity_uid(void);
void sim_identity_set_uid(const uint8_t uid[SIM_IDENTITY_UID_SIZE]);

/** Flash-size register (KiB). By default it covers the program's code and constant data. */
uint16_t sim_identity_get_flash_size_kib(void);
void sim_identity_set_flash_size_kib(uint16_t kib);

/** User option bytes in force (as loaded at the last option-byte load). */
uint32_t sim_identity_get_options(void);
void sim_identity_set_options(uint32_t options);

/** Loads `path`, creating it with the current values when missing; later changes are written back to it. Lines
 * that do not parse keep the current value. False when the file cannot be read or created. */
bool sim_identity_load_file(const char* path);
/** Forgets the file and returns to the factory values. */
void sim_identity_reset(void);

#ifdef __cplusplus
}
#endif
