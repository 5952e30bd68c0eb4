#pragma once

// The device's identity: the OTP blocks written at manufacturing (model, hardware version, USB MAC, signing key
// and signatures) and the chip's unique ID. Filled once before the scheduler, read-only afterwards.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "teko_hal_flash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEKO_HAL_FLASH_OTP_MAGIC 0x3713u

/** The header of every OTP block. */
typedef struct __attribute__((packed)) {
    uint16_t magic;
    uint8_t index; /**< the block number */
    uint8_t version;
} TekoHalFlashOtpHeader;

typedef struct __attribute__((packed)) {
    TekoHalFlashOtpHeader header;
    uint32_t hw_timestamp;
    uint8_t u5_usb_mac[6];
    char hw_model[8]; /**< not terminated */
    uint8_t hw_version;
    uint8_t hw_target;
    uint8_t hw_body;
    uint8_t hw_connect;
} Otp1Data;

typedef struct __attribute__((packed)) {
    TekoHalFlashOtpHeader header;
    uint32_t hw_timestamp_qc;
    uint8_t hw_color;
    uint8_t hw_region;
} Otp2Data;

typedef struct __attribute__((packed)) {
    TekoHalFlashOtpHeader header;
    uint8_t hw_otp3_curve;
    uint8_t hw_otp3_pkey[56];
} Otp3Data;

typedef struct __attribute__((packed)) {
    TekoHalFlashOtpHeader header;
    uint8_t hw_otp4_mcu_uid[12];
    uint8_t hw_otp1_signature[56];
    uint8_t hw_otp2_signature[56];
} Otp4Data;

typedef enum {
    TekoHalVersionColorUnknown = 0,
    TekoHalVersionColorWhite = 1,
} TekoHalVersionColor;

typedef enum {
    TekoHalVersionKeyCurveNone = 0,
    TekoHalVersionKeyCurveSecp224r1 = 1,
} TekoHalVersionKeyCurve;

/** Reads the UID and validates the OTP blocks; logs which of them hold data. Early init. */
void teko_hal_version_init(void);

/* OTP1's fields, or 0 without a valid OTP1. */
uint8_t teko_hal_version_get_hw_version(void);
uint8_t teko_hal_version_get_hw_body(void);
uint8_t teko_hal_version_get_hw_connect(void);
uint8_t teko_hal_version_get_hw_target_otp(void);
uint32_t teko_hal_version_get_hw_timestamp(void);
/** OTP1's target, or the build's target without a valid OTP1. */
uint8_t teko_hal_version_get_hw_target(void);

/* OTP2's fields, or 0. */
uint32_t teko_hal_version_get_hw_timestamp_qc(void);
TekoHalVersionColor teko_hal_version_get_hw_color(void);
uint8_t teko_hal_version_get_hw_region(void);

/* OTP3 and OTP4: pointers into the OTP area, or None/null without the block. */
TekoHalVersionKeyCurve teko_hal_version_get_sign_curve(void);
const uint8_t* teko_hal_version_get_sign_pubkey(void);
size_t teko_hal_version_get_sign_pubkey_size(void);
const uint8_t* teko_hal_version_get_otp_mcu_uid(void);
const uint8_t* teko_hal_version_get_otp1_signature(void);
const uint8_t* teko_hal_version_get_otp2_signature(void);
size_t teko_hal_version_get_signature_size(void);

/** "V.TT.BB.CC" as "%hhu.T%hhu.B%hhu.C%hhu", or "Unknown". */
const char* teko_hal_version_get_hw_version_code(void);
/** OTP1's 8-character model code, or "Unknown". */
const char* teko_hal_version_get_model_code(void);
const char* teko_hal_version_get_name_ptr(void);
/** OTP1's MAC, or the maker's prefix followed by three bytes of the UID. */
const uint8_t* teko_hal_version_get_usb_mac(void);
/** The chip UID, last byte first. */
const uint8_t* teko_hal_version_uid(void);
size_t teko_hal_version_uid_size(void);
/** False for block numbers outside 1 to 4. */
bool teko_hal_version_is_otp_valid(TekoHalFlashOtpBlock block);

/** Radio certification identifiers (product settings). */
const char* teko_hal_version_get_fcc_id(void);
const char* teko_hal_version_get_ic_id(void);

#ifdef __cplusplus
}
#endif
