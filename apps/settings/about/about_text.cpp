/*
 * Turns plain facts into the inline-coloured texts of the About screens, with grey labels and
 * uncoloured values. Each public function replaces what the caller's string held and then builds
 * it up line by line. Values handed in by the caller go through cat_plain, which keeps a "#" in
 * them from being read as a colour mark. Nothing is kept between calls.
 */
#include "about_i.h"

#include <core/check.h>

namespace {

constexpr char kComplianceAddress[] = "https://kestrin.example/compliance";

// A value as inline-coloured text draws: every "#" doubled, so none starts a colour.
void cat_plain(TekoString* out, const char* value) {
    for(const char* c = value; *c; c++) {
        if(*c == '#') teko_string_push_back(out, '#');
        teko_string_push_back(out, *c);
    }
}

// The "#" after the colon ends the grey. With "Name", "A#1" and false this appends "#888888 Name:#
// A##1" and a newline; with true the value starts on a line of its own. The label is written as it
// stands, so it must hold no "#", and value must not be null.
void cat_line(TekoString* out, const char* label, const char* value, bool own_line) {
    teko_string_cat_printf(out, "#888888 %s:#%s", label, own_line ? "\n" : " ");
    cat_plain(out, value);
    teko_string_push_back(out, '\n');
}

} // namespace

void about_general_text(TekoString* out, const AboutGeneralFacts* facts) {
    teko_check(out && facts && facts->device_name && facts->usb_mac);
    teko_string_reset(out);
    cat_line(out, "Name", facts->device_name, false);
    TekoString* value = teko_string_alloc();
    for(size_t i = 0; i < facts->uid_size; i++) {
        // Breaks the number after nine bytes: a 12-byte id gives 18 hex digits, then 6 on a second
        // line; nine bytes or fewer stay on one line.
        if(i == 9) teko_string_push_back(value, '\n');
        teko_string_cat_printf(value, "%02x", facts->uid[i]);
    }
    cat_line(out, "Serial number", teko_string_get_cstr(value), true);
    teko_string_printf(value, "%u.T%uB%uC%u", unsigned(facts->hw_version), unsigned(facts->hw_target),
                       unsigned(facts->hw_body), unsigned(facts->hw_connect));
    cat_line(out, "Hardware version", teko_string_get_cstr(value), true);
    if(facts->wifi_mac) cat_line(out, "Mac address [Wi-Fi]", facts->wifi_mac, true);
    if(facts->ble_mac) cat_line(out, "Mac address [BLE]", facts->ble_mac, true);
    teko_string_reset(value);
    for(size_t i = 0; i < 6; i++) teko_string_cat_printf(value, i ? ":%02x" : "%02x", facts->usb_mac[i]);
    cat_line(out, "Mac address [USB]", teko_string_get_cstr(value), true);
    teko_string_free(value);
    teko_string_cat_printf(out, "#888888 Front display:#\n%dx%d (LED)\n", 72, 16);
    teko_string_cat_printf(out, "#888888 Back display:#\n%dx%d (OLED)", 160, 80);
}

void about_firmware_text(TekoString* out, const AboutFirmwareFacts* facts) {
    teko_check(out && facts);
    teko_string_reset(out);
    cat_line(out, "Version", facts->version, false);
    cat_line(out, "Branch", facts->branch, true);
    cat_line(out, "Commit hash", facts->commit, true);
    cat_line(out, "API version", facts->api_version, false);
    cat_line(out, "Build date", facts->build_date, true);
    // Seconds are dropped. For 93784 s this is 1563 minutes, which prints as "1d 02h 03m".
    const unsigned long minutes = facts->uptime_s / 60;
    teko_string_cat_printf(out, "#888888 Uptime:# %lud %02luh %02lum\n", minutes / 1440, (minutes / 60) % 24,
                           minutes % 60);
}

void about_compliance_info_text(TekoString* out, const char* fcc_id, const char* ic_id) {
    teko_check(out && fcc_id && ic_id);
    teko_string_set_str(out, "#888888 Product:# Kestrin\n#888888 Model/HVIN:# QX.1\n");
    cat_line(out, "FCC ID", fcc_id, false);
    // Written without cat_line, which would end the text with a newline.
    teko_string_cat_str(out, "#888888 IC:# ");
    cat_plain(out, ic_id);
}

void about_compliance_message_text(TekoString* out) {
    teko_check(out);
    teko_string_printf(out, "#888888 For all compliance#\n#888888 certificates visit:#\n%s\n", kComplianceAddress);
}
