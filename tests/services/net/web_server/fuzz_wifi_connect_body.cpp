// The body of POST /api/wifi/connect as a client sends it. What the route hands the Wi-Fi service is within its
// fields: a name of 1 to 33 characters and a passphrase of at most 63, each terminated, a security it knows and
// one of the two ways of addressing; a refusal says why.

#include "http_api/http_api_connectivity.h"

#include <core/log.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        initialised = true;
    }
    WifiCredentials credentials;
    WifiIpConfig ip_config;
    std::memset(&credentials, 0x5A, sizeof(credentials));
    TekoString* error = teko_string_alloc();
    if(api_wifi_connect_parse_config(reinterpret_cast<const char*>(data), size, &credentials, &ip_config, error)) {
        const size_t ssid = strnlen(credentials.ssid, WIFI_SSID_SIZE);
        if(ssid == 0 || ssid >= WIFI_SSID_SIZE) std::abort();
        if(strnlen(credentials.passphrase, WIFI_PASSPHRASE_SIZE) >= WIFI_PASSPHRASE_SIZE) std::abort();
        if(credentials.security_mode >= WifiSecurityModeUnsupported) std::abort();
        if(ip_config.mgmt > WifiIpManagementDynamic || ip_config.type != WifiIpTypeV4) std::abort();
        if(!teko_string_empty(error)) std::abort();
    } else if(teko_string_empty(error)) {
        std::abort();
    }
    teko_string_free(error);
    return 0;
}
