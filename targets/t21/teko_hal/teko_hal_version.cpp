/*
 * Reads the board's identity from four blocks of one-time-programmable memory and serves it
 * through plain C getters. teko_hal_version_init must run first: it checks each block once, stores
 * the results in g_state, and builds the strings, USB MAC and UID there. Getters for single OTP
 * fields go through otp1() to otp4(), which give null for a block that failed its check, so each
 * getter can fall back to a neutral value. Other getters return pointers into g_state or directly
 * into OTP memory, and the caller must not free them.
 */
#include "teko_hal_version.h"

#include <core/log.h>
#include <version/version.h>

#include <sim_identity.h>
#include <sim_otp.h>

#include <cstdio>
#include <cstring>

#define TAG "TekoHalVersion"

// Product settings. The MAC prefix is a locally administered one until the maker's registered prefix is set.
#ifndef TEKO_HAL_VERSION_MAC_PREFIX
#define TEKO_HAL_VERSION_MAC_PREFIX 0x02, 0x80, 0xE1
#endif
#ifndef TEKO_HAL_VERSION_FCC_ID
#define TEKO_HAL_VERSION_FCC_ID "2BTEK-T21"
#endif
#ifndef TEKO_HAL_VERSION_IC_ID
#define TEKO_HAL_VERSION_IC_ID "33180-T21"
#endif

// The structs are laid directly over the raw OTP bytes, so a resized field or added padding would
// shift what later fields read. A size change stops the build here.
static_assert(sizeof(Otp1Data) == 26 && sizeof(Otp2Data) == 10 && sizeof(Otp3Data) == 61 && sizeof(Otp4Data) == 128,
              "OTP blocks are a stored format");

namespace {

constexpr size_t kKeySize = 56;
constexpr size_t kUidSize = SIM_IDENTITY_UID_SIZE;
// The macro expands to three comma-separated bytes. More than three would not compile, and fewer
// would leave zeros at the end.
constexpr uint8_t kMacPrefix[3] = {TEKO_HAL_VERSION_MAC_PREFIX};

struct TekoHalVersionState {
    bool otp1_valid, otp2_valid, otp3_valid, otp4_valid;
    char model_code[9];
    char hw_version_code[20];
    uint8_t usb_mac[6];
    uint8_t hw_uid[kUidSize];
};

// Starts zeroed, so before init every block counts as invalid and the strings are empty.
TekoHalVersionState g_state = {};

// Block numbers start at 1 while offsets start at 0: block 3 begins two block sizes into the
// memory.
const uint8_t* block_bytes(TekoHalFlashOtpBlock block) {
    return sim_otp_memory() + (uint32_t(block) - 1) * TEKO_HAL_FLASH_OTP_BLOCK_SIZE;
}

template <typename Block> const Block* block_data(TekoHalFlashOtpBlock block) {
    return reinterpret_cast<const Block*>(block_bytes(block));
}

// A block is accepted when it is not entirely 0xFF and its header carries the magic and its own
// number. A block 2 image written into the place of block 3 is rejected by the index test. Only
// the header is checked; the payload fields are taken as they are.
bool validate(TekoHalFlashOtpBlock block, size_t data_size) {
    const uint8_t* bytes = block_bytes(block);
    bool blank = true;
    for(size_t i = 0; i < data_size; i++) blank = blank && bytes[i] == 0xFF;
    TekoHalFlashOtpHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    return !blank && header.magic == TEKO_HAL_FLASH_OTP_MAGIC && header.index == uint8_t(block);
}

const Otp1Data* otp1() {
    return g_state.otp1_valid ? block_data<Otp1Data>(TekoHalOtpBlockOtp1) : nullptr;
}
const Otp2Data* otp2() {
    return g_state.otp2_valid ? block_data<Otp2Data>(TekoHalOtpBlockOtp2) : nullptr;
}
const Otp3Data* otp3() {
    return g_state.otp3_valid ? block_data<Otp3Data>(TekoHalOtpBlockOtp3) : nullptr;
}
const Otp4Data* otp4() {
    return g_state.otp4_valid ? block_data<Otp4Data>(TekoHalOtpBlockOtp4) : nullptr;
}

// Copies four bytes instead of casting the pointer, so the UID needs no alignment. The index
// counts words, not bytes: index 1 reads bytes 4 to 7.
uint32_t uid_word(size_t index) {
    const uint8_t* uid = sim_identity_uid();
    uint32_t word;
    std::memcpy(&word, uid + index * 4, sizeof(word));
    return word;
}

} // namespace

extern "C" void teko_hal_version_init(void) {
    const uint8_t* uid = sim_identity_uid();
    // The published UID is in reverse byte order: its first byte is the last one of the chip's
    // UID.
    for(size_t i = 0; i < kUidSize; i++) g_state.hw_uid[i] = uid[kUidSize - 1 - i];

    // The flags must be set before the first otp1() call below, which would otherwise return null
    // and select the fallback values.
    g_state.otp1_valid = validate(TekoHalOtpBlockOtp1, sizeof(Otp1Data));
    g_state.otp2_valid = validate(TekoHalOtpBlockOtp2, sizeof(Otp2Data));
    g_state.otp3_valid = validate(TekoHalOtpBlockOtp3, sizeof(Otp3Data));
    g_state.otp4_valid = validate(TekoHalOtpBlockOtp4, sizeof(Otp4Data));

    if(const Otp1Data* data = otp1()) {
        std::memcpy(g_state.model_code, data->hw_model, sizeof(data->hw_model));
        // The whole stored field is copied and the terminator added after it, so a model name that
        // fills the field still ends properly.
        g_state.model_code[sizeof(data->hw_model)] = 0;
        // Version 12, target 21, body 3, connect 4 gives "12.T21.B3.C4". The longest result, with
        // 255 in each place, is 18 characters and fits the 20-byte buffer.
        std::snprintf(g_state.hw_version_code, sizeof(g_state.hw_version_code), "%hhu.T%hhu.B%hhu.C%hhu",
                      data->hw_version, data->hw_target, data->hw_body, data->hw_connect);
        std::memcpy(g_state.usb_mac, data->u5_usb_mac, sizeof(g_state.usb_mac));
    } else {
        std::strcpy(g_state.model_code, "Unknown");
        std::strcpy(g_state.hw_version_code, "Unknown");
        std::memcpy(g_state.usb_mac, kMacPrefix, sizeof(kMacPrefix));
        // Without block 1 the last three MAC bytes come from the UID, so they follow the chip.
        // With word 0 = 0x11223344 and word 1 = 0x55667788 they are 0x22, 0x44 and 0x66.
        g_state.usb_mac[3] = uint8_t(uid_word(0) >> 16);
        g_state.usb_mac[4] = uint8_t(uid_word(0));
        g_state.usb_mac[5] = uint8_t(uid_word(1) >> 16);
    }

    auto text = [](bool valid) { return valid ? "valid" : "empty"; };
    TEKO_LOG_I(TAG, "OTP1: %s, OTP2: %s, OTP3: %s, OTP4: %s", text(g_state.otp1_valid), text(g_state.otp2_valid),
               text(g_state.otp3_valid), text(g_state.otp4_valid));
}

extern "C" uint8_t teko_hal_version_get_hw_version(void) {
    return otp1() ? otp1()->hw_version : 0;
}

extern "C" uint8_t teko_hal_version_get_hw_body(void) {
    return otp1() ? otp1()->hw_body : 0;
}

extern "C" uint8_t teko_hal_version_get_hw_connect(void) {
    return otp1() ? otp1()->hw_connect : 0;
}

// Reports the programmed target only, with 0 for an invalid block 1, unlike
// teko_hal_version_get_hw_target, which falls back to the firmware's own target.
extern "C" uint8_t teko_hal_version_get_hw_target_otp(void) {
    return otp1() ? otp1()->hw_target : 0;
}

extern "C" uint32_t teko_hal_version_get_hw_timestamp(void) {
    return otp1() ? otp1()->hw_timestamp : 0;
}

extern "C" uint8_t teko_hal_version_get_hw_target(void) {
    return otp1() ? otp1()->hw_target : version_get_target(version_get());
}

extern "C" uint32_t teko_hal_version_get_hw_timestamp_qc(void) {
    return otp2() ? otp2()->hw_timestamp_qc : 0;
}

extern "C" TekoHalVersionColor teko_hal_version_get_hw_color(void) {
    return otp2() ? TekoHalVersionColor(otp2()->hw_color) : TekoHalVersionColorUnknown;
}

extern "C" uint8_t teko_hal_version_get_hw_region(void) {
    return otp2() ? otp2()->hw_region : 0;
}

extern "C" TekoHalVersionKeyCurve teko_hal_version_get_sign_curve(void) {
    return otp3() ? TekoHalVersionKeyCurve(otp3()->hw_otp3_curve) : TekoHalVersionKeyCurveNone;
}

// Points into OTP memory, or is null when block 3 is invalid. The size getter below returns 56 in
// both cases, so callers must test the pointer first.
extern "C" const uint8_t* teko_hal_version_get_sign_pubkey(void) {
    return otp3() ? otp3()->hw_otp3_pkey : nullptr;
}

extern "C" size_t teko_hal_version_get_sign_pubkey_size(void) {
    return kKeySize;
}

extern "C" const uint8_t* teko_hal_version_get_otp_mcu_uid(void) {
    return otp4() ? otp4()->hw_otp4_mcu_uid : nullptr;
}

extern "C" const uint8_t* teko_hal_version_get_otp1_signature(void) {
    return otp4() ? otp4()->hw_otp1_signature : nullptr;
}

extern "C" const uint8_t* teko_hal_version_get_otp2_signature(void) {
    return otp4() ? otp4()->hw_otp2_signature : nullptr;
}

extern "C" size_t teko_hal_version_get_signature_size(void) {
    return kKeySize;
}

extern "C" const char* teko_hal_version_get_hw_version_code(void) {
    return g_state.hw_version_code;
}

extern "C" const char* teko_hal_version_get_model_code(void) {
    return g_state.model_code;
}

// Shares its buffer with teko_hal_version_get_model_code, so the name is also "Unknown" when block
// 1 is invalid.
extern "C" const char* teko_hal_version_get_name_ptr(void) {
    return g_state.model_code;
}

extern "C" const uint8_t* teko_hal_version_get_usb_mac(void) {
    return g_state.usb_mac;
}

extern "C" const uint8_t* teko_hal_version_uid(void) {
    return g_state.hw_uid;
}

extern "C" size_t teko_hal_version_uid_size(void) {
    return kUidSize;
}

extern "C" bool teko_hal_version_is_otp_valid(TekoHalFlashOtpBlock block) {
    switch(block) {
    case TekoHalOtpBlockOtp1:
        return g_state.otp1_valid;
    case TekoHalOtpBlockOtp2:
        return g_state.otp2_valid;
    case TekoHalOtpBlockOtp3:
        return g_state.otp3_valid;
    case TekoHalOtpBlockOtp4:
        return g_state.otp4_valid;
    }
    // Reached for a value that is none of the four blocks, which is reported as invalid.
    return false;
}

extern "C" const char* teko_hal_version_get_fcc_id(void) {
    return TEKO_HAL_VERSION_FCC_ID;
}

extern "C" const char* teko_hal_version_get_ic_id(void) {
    return TEKO_HAL_VERSION_IC_ID;
}
