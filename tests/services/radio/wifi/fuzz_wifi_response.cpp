// A frame of channel 1 as the co-processor sends it, read against a request in progress. Byte 0 says whether a
// request is in progress (bit 7) and its type (low bits); the rest is the frame, of whatever size. What the
// service is handed must be within what it relies on: a status it knows, at most 28 scan entries each with its
// terminator, a report of a known state; anything dropped says why.

#include "wifi_i.h"

#include <core/log.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        initialised = true;
    }
    if(size == 0) return 0;
    const bool in_progress = data[0] & 0x80;
    const WifiRequestType type = WifiRequestType(data[0] & 0x07);
    WifiResponse response;
    const char* reason = nullptr;
    const char* note = nullptr;
    const WifiResponseVerdict verdict =
        wifi_response_decode(data + 1, size - 1, in_progress, type, &response, &reason, &note);
    switch(verdict) {
    case WifiResponseVerdictDrop:
        if(reason == nullptr || *reason == '\0') std::abort();
        break;
    case WifiResponseVerdictReport:
        if(response.backend.state > WifiBackendStateReconnecting || size - 1 != WIFI_RESPONSE_FRAME_SIZE) std::abort();
        break;
    case WifiResponseVerdictAnswer:
        if(!in_progress || response.type != type || response.status > WIFI_PEER_STATUS_MAX) std::abort();
        if(response.type == WifiRequestTypeScan) {
            if(response.scan.count > WIFI_SCAN_RESULTS_MAX) std::abort();
            for(uint8_t i = 0; i < response.scan.count; i++) {
                if(memchr(response.scan.results[i].ssid, 0, WIFI_SSID_SIZE) == nullptr) std::abort();
            }
        }
        break;
    default:
        std::abort();
    }
    return 0;
}
