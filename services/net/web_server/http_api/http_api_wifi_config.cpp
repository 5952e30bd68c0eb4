#include "http_api_connectivity.h"

#include <mg_net.h>

#include <cstring>

namespace {

// The texts of the modes, by WifiSecurityMode.
constexpr const char* kSecurityTexts[] = {"Open", "WPA", "WPA2", "WEP", "WPA/WPA2", "WPA3", "WPA2/WPA3", "Unsupported"};

// A text member: null (and the message) when it is missing or not text.
const char* text_member(const cJSON* object, const char* key, TekoString* error) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if(!cJSON_IsString(item) || item->valuestring == nullptr) {
        teko_string_printf(error, "Key %s is missing", key);
        return nullptr;
    }
    return item->valuestring;
}

bool parse_address(const cJSON* config, const char* key, WifiIpv4* out, TekoString* error) {
    const char* text = text_member(config, key, error);
    if(text == nullptr) return false;
    struct mg_addr address = {};
    if(!mg_aton(mg_str(text), &address)) {
        teko_string_printf(error, "Unable to parse %s as a valid ip", text);
        return false;
    }
    if(address.is_ip6) {
        teko_string_printf(error, "Address %s is not IPv4", text);
        return false;
    }
    std::memcpy(out->bytes, address.ip, 4);
    return true;
}

bool parse(const cJSON* body, WifiCredentials* credentials, WifiIpConfig* ip_config, TekoString* error) {
    const char* ssid = text_member(body, "ssid", error);
    if(ssid == nullptr) return false;
    if(*ssid == '\0') {
        teko_string_printf(error, "%s must not be empty", "ssid");
        return false;
    }
    // Longer than the fields hold: a name or passphrase cut short would join another network or none.
    if(std::strlen(ssid) > WIFI_SSID_SIZE - 1) {
        teko_string_printf(error, "%s must not be longer than %u characters", "ssid", unsigned(WIFI_SSID_SIZE - 1));
        return false;
    }
    const char* password = text_member(body, "password", error);
    if(password == nullptr) return false;
    if(std::strlen(password) > WIFI_PASSPHRASE_SIZE - 1) {
        teko_string_printf(error, "%s must not be longer than %u characters", "password",
                           unsigned(WIFI_PASSPHRASE_SIZE - 1));
        return false;
    }
    const char* security = text_member(body, "security", error);
    if(security == nullptr) return false;
    int mode = -1;
    for(int i = 0; i < WifiSecurityModeUnsupported; i++) {
        if(std::strcmp(security, kSecurityTexts[i]) == 0) mode = i;
    }
    if(mode < 0) {
        teko_string_printf(error, "%s is not valid security mode", security);
        return false;
    }
    const cJSON* config = cJSON_GetObjectItemCaseSensitive(body, "ip_config");
    if(!cJSON_IsObject(config)) {
        teko_string_printf(error, "%s is missing", "ip_config");
        return false;
    }
    const char* method = text_member(config, "ip_method", error);
    if(method == nullptr) return false;
    std::memset(credentials, 0, sizeof(*credentials));
    std::memset(ip_config, 0, sizeof(*ip_config));
    std::strcpy(credentials->ssid, ssid);
    std::strcpy(credentials->passphrase, password);
    credentials->security_mode = WifiSecurityMode(mode);
    ip_config->type = WifiIpTypeV4;
    if(std::strcmp(method, "dhcp") == 0) {
        ip_config->mgmt = WifiIpManagementDynamic;
        return true;
    }
    if(std::strcmp(method, "static") != 0) {
        teko_string_printf(error, "%s is not valid ip_method", method);
        return false;
    }
    ip_config->mgmt = WifiIpManagementStatic;
    return parse_address(config, "address", &ip_config->ip4.address, error) &&
           parse_address(config, "mask", &ip_config->ip4.mask, error) &&
           parse_address(config, "gateway", &ip_config->ip4.gateway, error);
}

} // namespace

extern "C" {

const char* api_wifi_security_text(uint8_t security) {
    return security <= WifiSecurityModeUnsupported ? kSecurityTexts[security] : "Unknown";
}

bool api_wifi_connect_parse_config(const char* body, size_t size, WifiCredentials* credentials, WifiIpConfig* ip_config,
                                   TekoString* error) {
    cJSON* json = cJSON_ParseWithLength(body, size);
    // A body that is no object lacks the first key.
    const bool parsed = cJSON_IsObject(json) ? parse(json, credentials, ip_config, error)
                                             : (teko_string_printf(error, "Key %s is missing", "ssid"), false);
    cJSON_Delete(json);
    return parsed;
}

} // extern "C"
