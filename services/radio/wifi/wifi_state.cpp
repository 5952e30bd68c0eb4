#include "wifi_i.h"

#include <cstring>
#include <initializer_list>

namespace {

bool in(WifiState state, std::initializer_list<WifiState> states) {
    for(WifiState s : states) {
        if(s == state) return true;
    }
    return false;
}

} // namespace

extern "C" {

WifiStatus wifi_state_check_request_type(WifiState state, WifiRequestType type) {
    switch(type) {
    case WifiRequestTypeInit:
        return state == WifiStateUnknown ? WifiStatusOk : WifiStatusError;
    case WifiRequestTypeScan:
        return state == WifiStateDisconnected ? WifiStatusOk : WifiStatusScanNotPossible;
    case WifiRequestTypeConnect:
        return state == WifiStateDisconnected ? WifiStatusOk : WifiStatusAlreadyConnected;
    case WifiRequestTypeDisconnect:
        return in(state, {WifiStateConnected, WifiStateConnecting, WifiStateReconnecting})
                   ? WifiStatusOk
                   : WifiStatusAlreadyDisconnected;
    case WifiRequestTypeBackendInfo:
        return in(state, {WifiStateConnected, WifiStateReconnecting}) ? WifiStatusOk : WifiStatusError;
    case WifiRequestTypeForget:
        return state == WifiStateDisconnected ? WifiStatusOk : WifiStatusError;
    case WifiRequestTypeDeinit:
        return state != WifiStateUnknown ? WifiStatusOk : WifiStatusError;
    default:
        return WifiStatusError;
    }
}

void wifi_info_reset(WifiInfo* info) {
    std::memset(info, 0, sizeof(*info));
    info->rssi = -99;
}

const char* wifi_state_transition_apply(WifiInfo* info, WifiState to, const WifiCredentials* credentials,
                                        const WifiIpConfig* ip_config) {
    const WifiState from = info->state;
    if(from > WifiStateReconnecting || to > WifiStateReconnecting) return "Invalid WifiState value";
    if(to == WifiStateUnknown) {
        if(from == WifiStateUnknown) return "Invalid transition to WifiStateUnknown";
        wifi_info_reset(info);
        return nullptr;
    }
    bool allowed = false;
    bool reset = false;
    const char* invalid = nullptr;
    switch(from) {
    case WifiStateUnknown:
        allowed = to == WifiStateDisconnected;
        reset = true;
        invalid = "Invalid transition from WifiStateUnknown";
        break;
    case WifiStateDisconnected:
        allowed = to == WifiStateConnecting && credentials;
        if(allowed) {
            std::memcpy(info->ssid, credentials->ssid, WIFI_SSID_SIZE);
            info->ssid[WIFI_SSID_SIZE - 1] = '\0';
            info->security_mode = credentials->security_mode;
        }
        invalid = "Invalid transition from WifiStateDisconnected";
        break;
    case WifiStateConnecting:
        allowed = in(to, {WifiStateConnected, WifiStateDisconnected, WifiStateDisconnecting}) &&
                  (to != WifiStateConnected || ip_config);
        if(allowed && to == WifiStateConnected) info->ip_config = *ip_config;
        invalid = "Invalid transition from WifiStateConnecting";
        break;
    case WifiStateConnected:
        allowed = in(to, {WifiStateDisconnecting, WifiStateReconnecting});
        invalid = "Invalid transition from WifiStateConnected";
        break;
    case WifiStateDisconnecting:
        allowed = to == WifiStateDisconnected;
        reset = true;
        invalid = "Invalid transition from WifiStateDisconnecting";
        break;
    case WifiStateReconnecting:
        allowed = in(to, {WifiStateDisconnected, WifiStateConnected, WifiStateDisconnecting}) &&
                  (to != WifiStateConnected || ip_config);
        reset = to == WifiStateDisconnected;
        if(allowed && to == WifiStateConnected) info->ip_config = *ip_config;
        invalid = "Invalid transition from WifiStateReconnecting";
        break;
    }
    if(!allowed) return invalid;
    if(reset) wifi_info_reset(info);
    info->state = to;
    return nullptr;
}

} // extern "C"
