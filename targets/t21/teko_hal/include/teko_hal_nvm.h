#pragma once

// The non-volatile record in backup SRAM: flags, boot mode, the last crash message and the running build. It
// survives resets and crashes while the backup domain has power.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalNvmBootModeNormal = 0,
    TekoHalNvmBootModeUpdate = 1,
} TekoHalNvmBootMode;

typedef enum {
    TekoHalNvmFlagDebug = 0,
    TekoHalNvmFlagDetailedFilename = 1,
    TekoHalNvmFlagStorageFormatInternal = 2,
    TekoHalNvmFlagRebootIntoShippingMode = 3,
    TekoHalNvmFlagCount,
} TekoHalNvmFlag;

#define TEKO_HAL_NVM_MAGIC 0xB00B0005u
#define TEKO_HAL_NVM_VERSION 2u

/** Layout of the record (28 bytes, little-endian). */
typedef struct {
    uint32_t magic;
    uint32_t version;
} NvmHeader;

typedef struct {
    NvmHeader header;
    uint32_t flags; /**< bit n: TekoHalNvmFlag n */
    uint8_t boot_mode;
    uint8_t padding[3];
    uint32_t fault_data; /**< flash address of the last crash message */
    uint32_t switch_pos; /**< reserved */
    uint32_t version; /**< flash address of the running build's record */
} NvmData;

/** Backup-domain access, then the record validated, reset or migrated; the build stored; the Debug flag
 * applied to the debug port and the log level. Before the scheduler. */
void teko_hal_nvm_init_early(void);
/** Logs "Data was reset" when the early init had to, then "Init OK". */
void teko_hal_nvm_init(void);
/** A fresh record: current magic and version, everything else zero. */
void teko_hal_nvm_reset(void);

/** A flag number of 32 or more is never set. */
bool teko_hal_nvm_is_flag_set(TekoHalNvmFlag flag);
void teko_hal_nvm_set_flag(TekoHalNvmFlag flag);
void teko_hal_nvm_reset_flag(TekoHalNvmFlag flag);

TekoHalNvmBootMode teko_hal_nvm_get_boot_mode(void);
void teko_hal_nvm_set_boot_mode(TekoHalNvmBootMode mode);

/** Stores the crash message's address (an address within the flash range). */
void teko_hal_nvm_set_fault_data(uint32_t data);
/** The stored word: the low 32 bits of the message's address in this execution (the record itself holds the
 * device's form, 0x08000000 plus the offset into flash, which survives a re-execution). */
uint32_t teko_hal_nvm_get_fault_data(void);
/** The stored crash message, or null when the word does not point into this build's flash. */
const char* teko_hal_nvm_get_fault_message(void);
typedef struct Version Version;
/** The build record the record points at, or null when it does not point into this build's flash. */
const Version* teko_hal_nvm_get_version(void);

#ifdef __cplusplus
}
#endif
