#pragma once

// The flash controller's few operations: the flash range, the one-time option-byte fix and programming of the
// one-time-programmable (OTP) area.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** OTP area: four blocks of 128 bytes; device addresses. */
#define TEKO_HAL_FLASH_OTP_BASE 0x0BFA0000u
#define TEKO_HAL_FLASH_OTP_END 0x0BFA0200u
#define TEKO_HAL_FLASH_OTP_BLOCK_SIZE 128u

typedef enum {
    TekoHalOtpBlockOtp1 = 1,
    TekoHalOtpBlockOtp2 = 2,
    TekoHalOtpBlockOtp3 = 3,
    TekoHalOtpBlockOtp4 = 4,
} TekoHalFlashOtpBlock;

/** Clears the option that pulls PA15 (USB Power Delivery CC1) up, when set; the chip then reboots. */
void teko_hal_flash_init(void);

/** Start of flash. In the simulator the firmware image is the program's own image, so this is where the host
 * loaded it (on the device 0x08000000). */
uintptr_t teko_hal_flash_get_base(void);
/** End of flash: the base plus the size the flash-size register reports (KiB, 16 bits); 0 or 0xFFFF read as
 * 4 MiB. */
uintptr_t teko_hal_flash_get_free_end_address(void);
/** Simulator: the flash-size register (KiB). By default it covers the program's code and constant data. */
uint16_t teko_hal_flash_get_size_register(void);
void teko_hal_flash_set_size_register(uint16_t kib);

/** Device address of an OTP block; a block outside 1 to 4 is fatal. */
uint32_t teko_hal_flash_otp_get_block_address(TekoHalFlashOtpBlock block);
/** The block's 128 bytes as the CPU reads them; a block outside 1 to 4 is fatal. */
const uint8_t* teko_hal_flash_otp_get_block_data(TekoHalFlashOtpBlock block);
/** Programs `length` bytes at the start of a block (see teko_hal_flash_program_otp_block). */
bool teko_hal_flash_otp_program(TekoHalFlashOtpBlock block, const uint8_t* data, uint16_t length);
/** Programs OTP from the 16-byte-aligned device address `base` in 16-byte units, the last padded with 0xFF.
 * False, with nothing written, when any unit of the range already holds programmed bits. A range outside the
 * area, an unaligned base or null data are fatal, as is a controller that stays busy or reports an error. */
bool teko_hal_flash_program_otp_block(uint32_t base, const uint8_t* data, uint16_t length);

#ifdef __cplusplus
}
#endif
