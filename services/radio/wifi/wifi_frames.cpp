/*
 * Translates between the service's structs and the fixed-size frames exchanged with the
 * co-processor. Building fills a zeroed request. Decoding checks the size, lets backend reports
 * through whether or not a request is running, and holds other types against the request in
 * progress before copying their body. The outcome is a verdict plus, for a drop, a reason; a
 * status or scan count out of range in an accepted answer is corrected and noted, not refused.
 */
#include "wifi_i.h"

#include <core/check.h>

#include <cstring>

namespace {

// Response layout: type, status, two unused bytes, then the part of the type.
constexpr size_t kBody = 4;
constexpr size_t kScanEntrySize = 36;
// The count sits behind room for all 28 entries, however few are filled: 4 + 28 * 36 = 1012.
constexpr size_t kScanCountAt = kBody + WIFI_SCAN_RESULTS_MAX * kScanEntrySize; // 1012

static_assert(sizeof(WifiCredentials) == 99, "the request frame carries the credentials as they are");
static_assert(sizeof(WifiScanResult) == kScanEntrySize, "scan entries are copied as they are");

// Assembles a little-endian value byte by byte, so `at` needs no alignment.
uint32_t get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

extern "C" {

void wifi_request_frame_build(uint8_t frame[WIFI_REQUEST_FRAME_SIZE], WifiRequestType type,
                              const WifiCredentials* credentials) {
    // Bytes the type does not use go out as zero instead of whatever the caller's buffer held.
    std::memset(frame, 0, WIFI_REQUEST_FRAME_SIZE);
    frame[0] = type;
    if(type == WifiRequestTypeConnect) {
        teko_check(credentials);
        std::memcpy(frame + 1, credentials, sizeof(WifiCredentials));
    }
}

WifiResponseVerdict wifi_response_decode(const uint8_t* frame, size_t size, bool in_progress,
                                         WifiRequestType in_progress_type, WifiResponse* response, const char** reason,
                                         const char** note) {
    teko_check(response && reason);
    *reason = nullptr;
    if(note) *note = nullptr;
    std::memset(response, 0, sizeof(*response));
    if(frame == nullptr || size != WIFI_RESPONSE_FRAME_SIZE) {
        *reason = "wrong size";
        return WifiResponseVerdictDrop;
    }
    const uint8_t type = frame[0];
    response->type = type;
    // Handled before the `in_progress` test, because a report arrives unasked and must not be
    // taken for an answer.
    if(type == WifiRequestTypeBackendInfo) {
        const uint8_t state = frame[kBody];
        if(state > WifiBackendStateReconnecting) {
            *reason = "unknown backend state";
            return WifiResponseVerdictDrop;
        }
        response->backend.state = state;
        std::memcpy(response->backend.bssid, frame + kBody + 1, 6);
        // State and BSSID take bytes 4 to 10; byte 11 is skipped and the signal value starts at
        // 12.
        response->backend.rssi = int32_t(get32(frame + 12));
        response->backend.channel = uint16_t(frame[16] | frame[17] << 8);
        return WifiResponseVerdictReport;
    }
    // Forget (5) and Deinit (6) are dropped here too, even when such a request is in progress.
    if(type > WifiRequestTypeDisconnect) {
        *reason = "unknown type";
        return WifiResponseVerdictDrop;
    }
    if(!in_progress) {
        *reason = "unsolicited";
        return WifiResponseVerdictDrop;
    }
    if(type != in_progress_type) {
        *reason = "for another request";
        return WifiResponseVerdictDrop;
    }
    response->status = frame[1];
    if(response->status > WIFI_PEER_STATUS_MAX) {
        // Not a status the peer may send (9 would even read as "unanswered" to a waiting caller).
        response->status = WifiStatusError;
        // There is one note per frame: a later correction replaces this text.
        if(note) *note = "status out of range, taken as an error";
    }
    if(type == WifiRequestTypeInit) std::memcpy(response->hw_address, frame + kBody, 6);
    if(type == WifiRequestTypeScan) {
        uint8_t count = frame[kScanCountAt];
        if(count > WIFI_SCAN_RESULTS_MAX) {
            // Clamped before the loop below uses it as a bound, which keeps the index inside the
            // array.
            count = WIFI_SCAN_RESULTS_MAX;
            if(note) *note = "scan count above 28, taken as 28";
        }
        response->scan.count = count;
        std::memcpy(response->scan.results, frame + kBody, WIFI_SCAN_RESULTS_MAX * kScanEntrySize);
        for(uint8_t i = 0; i < count; i++) {
            char* ssid = response->scan.results[i].ssid;
            if(memchr(ssid, 0, WIFI_SSID_SIZE) == nullptr) {
                ssid[WIFI_SSID_SIZE - 1] = '\0';
                if(note) *note = "network name without terminator, cut to 33 characters";
            }
        }
    }
    return WifiResponseVerdictAnswer;
}

} // extern "C"
