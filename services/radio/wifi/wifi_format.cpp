/*
 * Turns raw address bytes into text in a buffer the caller supplies, keeping nothing between
 * calls. The MAC and IPv4 forms are single snprintf calls; the IPv6 form first finds the zero run
 * to shorten, then appends piece by piece and cuts the text when the buffer is full.
 */
#include <wifi.h>

#include <core/check.h>

#include <cstdio>

extern "C" {

void wifi_format_bssid(const uint8_t bssid[6], char* out, size_t size) {
    teko_check(bssid && out);
    std::snprintf(out, size, "%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", bssid[0], bssid[1], bssid[2], bssid[3],
                  bssid[4], bssid[5]);
}

void wifi_format_ipv4(const uint8_t address[4], char* out, size_t size) {
    teko_check(address && out);
    std::snprintf(out, size, "%hhu.%hhu.%hhu.%hhu", address[0], address[1], address[2], address[3]);
}

void wifi_format_ipv6(const uint8_t address[16], char* out, size_t size) {
    teko_check(address && out && size > 0);
    uint16_t groups[8];
    for(int i = 0; i < 8; i++) groups[i] = uint16_t(address[2 * i] << 8 | address[2 * i + 1]);
    // The longest run of zero groups, the first of equally long ones; a single zero group stays.
    int best = -1, best_length = 1;
    for(int i = 0; i < 8;) {
        int length = 0;
        while(i + length < 8 && groups[i + length] == 0) length++;
        if(length > best_length) {
            best = i;
            best_length = length;
        }
        i += length ? length : 1;
    }
    size_t at = 0;
    out[0] = '\0';
    auto put = [&](const char* format, unsigned value) {
        // snprintf returns the length it wanted, so after a cut `at` can exceed `size`, and `size
        // - at` would wrap.
        if(at >= size) return;
        const int n = std::snprintf(out + at, size - at, format, value);
        if(n > 0) at += size_t(n);
    };
    for(int i = 0; i < 8; i++) {
        if(i == best) {
            put("::", 0);
            i += best_length - 1;
            continue;
        }
        // For 2001:db8:0:0:0:0:0:1, best is 2 and best_length 5, so group 7 follows "::" without
        // another colon: 2001:db8::1.
        const bool first = i == 0 || (best >= 0 && i == best + best_length);
        put(first ? "%x" : ":%x", groups[i]);
    }
}

} // extern "C"
