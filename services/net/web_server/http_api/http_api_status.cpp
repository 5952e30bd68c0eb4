/*
 * Reports the device's state as JSON, either one section or all of them in a single object.
 * status_callback picks the section by the rest of the path, status_reply settles the method and
 * sends the body, and the builders append their objects to one shared string. Each builder fetches
 * its values from the services and the hardware layer at the time of the request. The only state
 * kept between requests is the time stamp taken when the handler's context is made.
 */
#include "http_api_route_rules.h"
#include "http_api_routes.h"

#include <device_name.h>
#include <intercom.h>
#include <power.h>
#include <sl_info.h>
#include <updater.h>

#include <teko_hal_flash.h>
#include <teko_hal_rtc.h>
#include <teko_hal_version.h>
#include <version/version.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/record.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kUidSize = 12;
constexpr size_t kMacSize = 6;

// Lives as long as the handler; status_get_system is the only builder that reads it.
struct ApiStatusCtx {
    int64_t boot_timestamp;
};

// `"key":` and the text as a JSON string; a comma first unless it is the object's first member.
void add_string(TekoString* out, const char* key, const char* value, bool first = false) {
    // The printer adds the quotes and escapes the text; length 0 makes it measure the string
    // itself. The result is on the heap and null when memory runs out, in which case an empty JSON
    // string is written so the object stays well formed.
    char* quoted = mg_mprintf("%m", mg_print_esc, 0, value ? value : "");
    teko_string_cat_printf(out, "%s\"%s\":%s", first ? "" : ",", key, quoted ? quoted : "\"\"");
    free(quoted);
}

// Nothing is quoted or escaped here, so the value must already be valid JSON, such as a number or
// true. Free text belongs in add_string.
void add_raw(TekoString* out, const char* key, const char* value, bool first = false) {
    teko_string_cat_printf(out, "%s\"%s\":%s", first ? "" : ",", key, value);
}

// A fact of the co-processor, when it has reported it.
const char* fact(const char* key) {
    // A missing record and a missing key both give null, on which the callers leave the member
    // out.
    if(!teko_record_exists(RECORD_SL_INFO)) return nullptr;
    auto* info = static_cast<SlInfo*>(teko_record_open(RECORD_SL_INFO));
    const char* value = nullptr;
    const bool found = sl_info_get_value(info, key, &value) == SlInfoStatusOk;
    teko_record_close(RECORD_SL_INFO);
    return found ? value : nullptr;
}

void status_get_device(TekoString* out, ApiStatusCtx*) {
    char text[64];
    const uint8_t* uid = teko_hal_version_uid();
    // Each round writes two digits and a zero at 2 * i, and the next round overwrites that zero:
    // bytes 0a and ff give "0aff". Twelve bytes end with the zero at text[24].
    for(size_t i = 0; i < kUidSize; i++) snprintf(text + 2 * i, 3, "%02x", uid[i]);
    teko_string_cat_str(out, "{");
    add_string(out, "serial_number", text, true);
    const uint8_t* mac = teko_hal_version_get_usb_mac();
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    add_string(out, "usb_mac", text);
    static_assert(kMacSize == 6, "a MAC address has six bytes");
    // Optional members bring their own leading comma, so leaving one out keeps the JSON valid.
    if(const char* wifi = fact(SL_INFO_KEY_WIFI_MAC)) add_string(out, "wifi_mac", wifi);
    if(const char* ble = fact(SL_INFO_KEY_BLE_MAC)) add_string(out, "ble_mac", ble);
    bool otp_valid = true;
    // Stops at the first block that is not valid, which also drops the model and time stamp below.
    // The loop counts through the enum, so the block values must be consecutive.
    for(int block = TekoHalOtpBlockOtp1; otp_valid && block <= TekoHalOtpBlockOtp4; block++) {
        otp_valid = teko_hal_version_is_otp_valid(TekoHalFlashOtpBlock(block));
    }
    add_raw(out, "otp_valid", otp_valid ? "true" : "false");
    if(otp_valid) {
        add_string(out, "otp_model", teko_hal_version_get_name_ptr());
        snprintf(text, sizeof(text), "%lu", (unsigned long)teko_hal_version_get_hw_timestamp());
        add_raw(out, "otp_timestamp", text);
    }
    uint32_t flags = 0;
    // Both results are passed on, so that flags which could not be read differ from flags that are
    // all 0.
    const bool known = updater_get_active_security_flags(&flags);
    add_string(out, "firmware_security", http_api_firmware_security(known, flags));
    teko_string_cat_str(out, "}");
}

void status_get_firmware(TekoString* out, ApiStatusCtx*) {
    const Version* version = version_get();
    char text[32];
    teko_string_cat_str(out, "{");
    add_string(out, "version", version_get_version(version), true);
    snprintf(text, sizeof(text), "%u", unsigned(version_get_target(version)));
    add_raw(out, "target", text);
    add_string(out, "branch", version_get_gitbranch(version));
    add_string(out, "build_date", version_get_builddate(version));
    // A build from a modified tree is marked: hash "abc123" is reported as "abc123-dirty".
    TekoString* hash =
        teko_string_alloc_printf("%s%s", version_get_githash(version), version_get_dirty_flag(version) ? "-dirty" : "");
    add_string(out, "commit_hash", teko_string_get_cstr(hash));
    teko_string_free(hash);
    add_string(out, "intercom_version", intercom_get_version_string());
    if(const char* nwp = fact(SL_INFO_KEY_NWP_FIRMWARE)) add_string(out, "nwp_version", nwp);
    add_string(out, "matter_version", "1.0");
    teko_string_cat_str(out, "}");
}

void status_get_system(TekoString* out, ApiStatusCtx* ctx) {
    TekoString* version = teko_string_alloc();
    web_server_get_api_version_string(version);
    teko_string_cat_str(out, "{");
    add_string(out, "api_semver", teko_string_get_cstr(version), true);
    teko_string_free(version);
    char text[HTTP_API_UPTIME_SIZE];
    // Ticks become whole seconds: 90500 ticks at 1000 per second give 90.
    http_api_format_uptime(teko_get_tick() / teko_kernel_get_tick_frequency(), text);
    add_string(out, "uptime", text);
    snprintf(text, sizeof(text), "%lld", (long long)ctx->boot_timestamp);
    add_raw(out, "boot_time", text);
    auto* updater = static_cast<Updater*>(teko_record_open(RECORD_UPDATER));
    UpdaterSettings settings;
    updater_get_settings(updater, &settings);
    teko_record_close(RECORD_UPDATER);
    add_raw(out, "auto_update_enabled", settings.autoupdate_enabled ? "true" : "false");
    teko_string_cat_str(out, "}");
}

void status_get_power(TekoString* out, ApiStatusCtx*) {
    auto* power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    PowerInfo info = {};
    power_get_info(power, &info);
    teko_record_close(RECORD_POWER);
    // The full flag counts only while charging, so a full battery that is not being charged is
    // reported as "discharging".
    const char* state = !info.is_charging ? "discharging" : info.is_full_charged ? "charged" : "charging";
    // The voltages are printed as unsigned numbers, so a reading below zero is shown as 0. The
    // current keeps its sign.
    const double battery_mv = info.voltage_battery > 0 ? double(info.voltage_battery) : 0.0;
    const double usb_mv = info.voltage_usb > 0 ? double(info.voltage_usb) : 0.0;
    teko_string_cat_printf(out,
                           "{\"state\":\"%s\",\"battery_charge\":%u,\"battery_voltage\":%lu,\"battery_current\":%ld,"
                           "\"usb_voltage\":%lu}",
                           state, unsigned(info.charge), (unsigned long)battery_mv, long(info.current_battery),
                           (unsigned long)usb_mv);
}

// A builder must append one complete JSON object, because its output is used both as a whole body
// and as a member's value.
struct StatusPart {
    const char* name;
    void (*build)(TekoString* out, ApiStatusCtx* ctx);
};

// The name serves as sub-route and as member name in the combined answer, so a new row shows up in
// both.
constexpr StatusPart kStatusParts[] = {
    {"device", status_get_device},
    {"firmware", status_get_firmware},
    {"system", status_get_system},
    {"power", status_get_power},
};

void* status_alloc() {
    auto* ctx = static_cast<ApiStatusCtx*>(calloc(1, sizeof(ApiStatusCtx)));
    // Taken once, when the context is made, and reported unchanged as boot_time from then on.
    ctx->boot_timestamp = int64_t(teko_hal_rtc_get_timestamp());
    return ctx;
}

void status_free(void* context) {
    free(context);
}

// A null part asks for the whole table.
void status_reply(struct mg_connection* c, HttpMethod method, const StatusPart* part, ApiStatusCtx* ctx) {
    // The handler is registered for any method, so preflight and refusal of other methods are
    // settled here, before a builder runs.
    if(method == HttpMethodOptions) {
        http_reply_cors_preflight(c, HttpMethodGet);
        return;
    }
    if(method != HttpMethodGet) {
        http_reply_405_method_not_allowed(c, HttpMethodGet, false);
        return;
    }
    TekoString* body = teko_string_alloc();
    if(part) {
        part->build(body, ctx);
    } else {
        teko_string_cat_str(body, "{");
        for(const StatusPart& each : kStatusParts) {
            // The row's address tells whether it is the first, which gets no comma:
            // {"device":{...},"firmware":{...}}.
            teko_string_cat_printf(body, "%s\"%s\":", &each == kStatusParts ? "" : ",", each.name);
            each.build(body, ctx);
        }
        teko_string_cat_str(body, "}");
    }
    // The body is passed as an argument and not as the format, so a percent sign in a name or
    // version is sent as it is.
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", teko_string_get_cstr(body));
    teko_string_free(body);
}

// An unknown section returns false without a reply, whatever the method.
bool status_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message*,
                     void* context) {
    auto* ctx = static_cast<ApiStatusCtx*>(context);
    if(teko_string_empty(path)) {
        status_reply(c, method, nullptr, ctx);
        return true;
    }
    for(const StatusPart& part : kStatusParts) {
        if(teko_string_equal_str(path, part.name)) {
            status_reply(c, method, &part, ctx);
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" const HttpHandler http_api_status_handler = {
    .uri = "status",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {status_alloc, status_free, status_callback, nullptr},
};
