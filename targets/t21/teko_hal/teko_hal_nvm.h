/*
 * Interface to a small record holding a fault word, a boot mode and flags.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalNvmBootModeNormal = 0,
    TekoHalNvmBootModeUpdate = 1,
} TekoHalNvmBootMode;

/* Values are bit positions, not masks: flag 3 is stored as 1 << 3 = 8. Renumbering them would
   change the meaning of records already stored. */
typedef enum {
    TekoHalNvmFlagDebug = 0,
    TekoHalNvmFlagDetailedFilename = 1,
    TekoHalNvmFlagStorageFormatInternal = 2,
    TekoHalNvmFlagRebootIntoShippingMode = 3,
    TekoHalNvmFlagCount,
} TekoHalNvmFlag;

/* The record's words, kept in memory until the backup-SRAM record exists. */
void teko_hal_nvm_set_fault_data(uint32_t data);
/* Returns the stored word rebased to the running image. */
uint32_t teko_hal_nvm_get_fault_data(void);
TekoHalNvmBootMode teko_hal_nvm_get_boot_mode(void);
void teko_hal_nvm_set_boot_mode(TekoHalNvmBootMode mode);
bool teko_hal_nvm_is_flag_set(TekoHalNvmFlag flag);
void teko_hal_nvm_set_flag(TekoHalNvmFlag flag);
void teko_hal_nvm_reset_flag(TekoHalNvmFlag flag);

#ifdef __cplusplus
}
#endif
