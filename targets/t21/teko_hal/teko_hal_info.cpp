/*
 * Reports the firmware version, the hardware identity and the contents of the four OTP blocks as
 * key and value pairs to the caller's callback. Small helpers turn numbers, flags and byte arrays
 * into text, and all of them end in the one that builds the key and hands the pair on. A single
 * context carries the separator, the scratch strings and the mark for the last pair through the
 * whole run.
 */
#include "teko_hal_info.h"

#include "teko_hal_version.h"

#include <core/check.h>
#include <core/teko_string.h>
#include <version/version.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kPrefix = "u5";

// Keys are written here with '_' between their parts; the caller's separator replaces it.
void property_out_str(PropertyValueContext* ctx, std::string_view key, const char* value) {
    TekoString* parts = teko_string_alloc();
    // With '.' as separator, "usb_mac" becomes "usb.mac". An underscore in a key is therefore
    // always a level boundary and cannot be part of a name.
    for(char c : key) teko_string_push_back(parts, c == '_' ? ctx->sep : c);
    property_value_out(ctx, nullptr, 2, kPrefix, teko_string_get_cstr(parts), value);
    teko_string_free(parts);
}

void property_out_long(PropertyValueContext* ctx, std::string_view key, uint32_t value) {
    // Room for the longest value, 4294967295, which takes 10 digits and the terminator.
    char text[12];
    std::snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(value));
    property_out_str(ctx, key, text);
}

void property_out_int(PropertyValueContext* ctx, std::string_view key, int value) {
    // An exact fit for the longest value: -2147483648 takes 11 characters and the terminator.
    char text[12];
    std::snprintf(text, sizeof(text), "%d", value);
    property_out_str(ctx, key, text);
}

void property_out_bool(PropertyValueContext* ctx, std::string_view key, bool value) {
    property_out_str(ctx, key, value ? "true" : "false");
}

// Bytes become two lowercase digits each, so 0x0A, 0xFF gives "0aff". Missing data is reported as
// "null", which keeps the key in the output.
void property_out_hex(PropertyValueContext* ctx, std::string_view key, const uint8_t* data, size_t size) {
    if(!data) {
        property_out_str(ctx, key, "null");
        return;
    }
    TekoString* hex = teko_string_alloc();
    for(size_t i = 0; i < size; i++) teko_string_cat_printf(hex, "%02x", data[i]);
    property_out_str(ctx, key, teko_string_get_cstr(hex));
    teko_string_free(hex);
}

void format_mac(char* out, size_t size, const uint8_t* mac) {
    std::snprintf(out, size, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

} // namespace

extern "C" void teko_hal_info_get_api_version(uint16_t* major, uint16_t* minor) {
    teko_check(major && minor);
    *major = 0;
    *minor = 0;
}

extern "C" void teko_hal_info_get(PropertyValueCallback out, char sep, void* context) {
    teko_check(out);
    const Version* version = version_get();
    // Without version information nothing is reported, and the callback is not called at all.
    if(!version) return;

    // The two strings are shared by all the pairs and freed at the end of this function.
    PropertyValueContext ctx = {
        .key = teko_string_alloc(),
        .value = teko_string_alloc(),
        .out = out,
        .sep = sep,
        .last = false,
        .context = context,
    };
    // With dots the two names read as paths of their own.
    bool dotted = sep == '.';
    // With dots, "firmware.commit" would be a value and also the parent of
    // "firmware.commit.dirty"; the longer name makes it "firmware.commit.hash".
    property_out_str(&ctx, dotted ? "firmware_commit_hash" : "firmware_commit", version_get_githash(version));
    property_out_str(&ctx, dotted ? "firmware_branch_name" : "firmware_branch", version_get_gitbranch(version));
    property_out_bool(&ctx, "firmware_commit_dirty", version_get_dirty_flag(version));
    property_out_str(&ctx, "firmware_version", version_get_version(version));
    property_out_str(&ctx, "firmware_builddate", version_get_builddate(version));
    property_out_int(&ctx, "firmware_target", version_get_target(version));
    uint16_t major, minor;
    teko_hal_info_get_api_version(&major, &minor);
    property_out_int(&ctx, "firmware_api_major", major);
    property_out_int(&ctx, "firmware_api_minor", minor);
    property_out_str(&ctx, "firmware_origin_fork", version_get_firmware_origin(version));
    property_out_str(&ctx, "firmware_origin_git", version_get_git_origin(version));

    // Six pairs of digits, five colons and the terminator make 18.
    char mac[18];
    format_mac(mac, sizeof(mac), teko_hal_version_get_usb_mac());
    property_out_str(&ctx, "usb_mac", mac);
    property_out_hex(&ctx, "hardware_uid", teko_hal_version_uid(), teko_hal_version_uid_size());

    // The flag does not hold back the fields after it: they are reported for an invalid block as
    // well.
    property_out_bool(&ctx, "otp1_valid", teko_hal_version_is_otp_valid(TekoHalOtpBlockOtp1));
    property_out_str(&ctx, "otp1_model", teko_hal_version_get_model_code());
    property_out_int(&ctx, "otp1_version", teko_hal_version_get_hw_version());
    property_out_int(&ctx, "otp1_target", teko_hal_version_get_hw_target_otp());
    property_out_int(&ctx, "otp1_body", teko_hal_version_get_hw_body());
    property_out_int(&ctx, "otp1_connect", teko_hal_version_get_hw_connect());
    property_out_str(&ctx, "otp1_version_code", teko_hal_version_get_hw_version_code());
    // Printed as unsigned, since a timestamp above 2147483647 would come out negative as an int.
    property_out_long(&ctx, "otp1_timestamp", teko_hal_version_get_hw_timestamp());

    property_out_bool(&ctx, "otp2_valid", teko_hal_version_is_otp_valid(TekoHalOtpBlockOtp2));
    property_out_int(&ctx, "otp2_color", teko_hal_version_get_hw_color());
    property_out_int(&ctx, "otp2_region", teko_hal_version_get_hw_region());
    property_out_long(&ctx, "otp2_timestamp", teko_hal_version_get_hw_timestamp_qc());

    property_out_bool(&ctx, "otp3_valid", teko_hal_version_is_otp_valid(TekoHalOtpBlockOtp3));
    property_out_int(&ctx, "otp3_curve", teko_hal_version_get_sign_curve());
    property_out_hex(&ctx, "otp3_pubkey", teko_hal_version_get_sign_pubkey(), teko_hal_version_get_sign_pubkey_size());

    property_out_bool(&ctx, "otp4_valid", teko_hal_version_is_otp_valid(TekoHalOtpBlockOtp4));
    property_out_hex(&ctx, "otp4_mcu_uid", teko_hal_version_get_otp_mcu_uid(), teko_hal_version_uid_size());
    property_out_hex(&ctx, "otp4_otp1_sig", teko_hal_version_get_otp1_signature(),
                     teko_hal_version_get_signature_size());
    // Set just before the final pair, so the receiver can tell where the report ends. A pair added
    // after this one has to take this line along.
    ctx.last = true;
    property_out_hex(&ctx, "otp4_otp2_sig", teko_hal_version_get_otp2_signature(),
                     teko_hal_version_get_signature_size());

    teko_string_free(ctx.key);
    teko_string_free(ctx.value);
}
