#pragma once

// Block device on SDMMC1: brings up the eMMC (or, failing that, an SD card) on a 4-bit bus and moves 512-byte
// blocks by the host's DMA. One caller at a time; no lock.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalSdVersion1 = 0,
    TekoHalSdVersion2 = 1,
} TekoHalSdVersion;

typedef enum {
    TekoHalSdTypeSC = 0,
    TekoHalSdTypeHCXC = 1,
    TekoHalSdTypeMMCLowCapacity = 2,
    TekoHalSdTypeMMCHighCapacity = 3,
} TekoHalSdType;

typedef enum {
    TekoHalSdSpeedNormal = 0,
    TekoHalSdSpeedHigh = 1,
    TekoHalSdSpeedUltraHigh = 2,
} TekoHalSdSpeed;

typedef struct {
    uint32_t logical_block_count;
    uint32_t logical_block_size;
    TekoHalSdVersion version;
    TekoHalSdType type;
    TekoHalSdSpeed speed;
    uint8_t manufacturer_id;
    char oem_id[3];
    char product_name[6];
    uint8_t product_revision_major;
    uint8_t product_revision_minor;
    uint32_t product_serial_number;
    uint8_t manufacturing_month;
    uint16_t manufacturing_year;
} TekoHalSdInfo;

typedef enum {
    TekoHalSdErrorNone = 0,
    TekoHalSdErrorDataCrcFail = 1,
    TekoHalSdErrorDataTimeout = 2,
    TekoHalSdErrorTxUnderrun = 3,
    TekoHalSdErrorRxOverrun = 4,
    TekoHalSdErrorAddrMisaligned = 5,
    TekoHalSdErrorBlockLenErr = 6,
    TekoHalSdErrorEraseSeqErr = 7,
    TekoHalSdErrorBadEraseParam = 8,
    TekoHalSdErrorWriteProtViolation = 9,
    TekoHalSdErrorLockUnlockFailed = 10,
    TekoHalSdErrorComCrcFailed = 11,
    TekoHalSdErrorIllegalCmd = 12,
    TekoHalSdErrorCardEccFailed = 13,
    TekoHalSdErrorCcErr = 14,
    TekoHalSdErrorGeneralUnknownErr = 15,
    TekoHalSdErrorStreamReadUnderrun = 16,
    TekoHalSdErrorStreamWriteOverrun = 17,
    TekoHalSdErrorCidCsdOverwrite = 18,
    TekoHalSdErrorWpEraseSkip = 19,
    TekoHalSdErrorCardEccDisabled = 20,
    TekoHalSdErrorEraseReset = 21,
    TekoHalSdErrorAkeSeqErr = 22,
    TekoHalSdErrorInvalidVoltRange = 23,
    TekoHalSdErrorAddrOutOfRange = 24,
    TekoHalSdErrorRequestNotApplicable = 25,
    TekoHalSdErrorParam = 26,
    TekoHalSdErrorUnsupportedFeature = 27,
    TekoHalSdErrorBusy = 28,
    TekoHalSdErrorDma = 29,
    TekoHalSdErrorTimeout = 30,
    TekoHalSdErrorCardAbsent = 31,
    TekoHalSdErrorOther = 32,
} TekoHalSdError;

/** Marks the card not alive; have_rtos selects an event flag for transfer events instead of polling. */
void teko_hal_sdmmc_init(bool have_rtos);
TekoHalSdError teko_hal_sdmmc_init_card(void);
/** address and count in 512-byte blocks; timeout_ms bounds each DMA chunk and each wait for the card. */
TekoHalSdError teko_hal_sdmmc_read_blocks(uint8_t* buffer, uint32_t address, uint32_t count, size_t timeout_ms);
TekoHalSdError teko_hal_sdmmc_write_blocks(const uint8_t* buffer, uint32_t address, uint32_t count, size_t timeout_ms);
TekoHalSdError teko_hal_sdmmc_get_card_info(TekoHalSdInfo* info);
bool teko_hal_sd_alive(void);

/** The host driver's error bits (one per condition) to the result codes. */
TekoHalSdError teko_hal_sdmmc_translate_error(uint32_t hal_error);

#ifdef __cplusplus
}
#endif
