// The Wi-Fi routes: status, scan, connect and disconnect, each one blocking call into the Wi-Fi service. The
// service bounds every wait on the co-processor, so these replies come in bounded time.

#include "http_api_connectivity.h"

#include <core/log.h>
#include <core/record.h>

#include <cjson/cJSON.h>

#include <cstring>

namespace {

constexpr uint8_t kNetworksMax = 20;

constexpr const char* kStateTexts[] = {"unknown",    "disconnected",  "connected",
                                       "connecting", "disconnecting", "reconnecting"};

struct ResponseData {
    int code;
    const char* message;
};

// By WifiStatus.
constexpr ResponseData kResponses[] = {
    {200, "OK"},
    {503, "Generic error"},
    {400, "Command timed out"},
    {400, "Already connected"},
    {400, "Already disconnected"},
    {400, "Scan not possible when connected"},
    {400, "Access point not found"},
    {400, "Authentication failed"},
    {400, "DHCP error"},
};

void reply_status(struct mg_connection* c, WifiStatus status) {
    if(status > WifiStatusConfigurationFailed) {
        TEKO_LOG_W(HTTP_WIFI_TAG, "Unknown wifi status: %d, return generic error", status);
        status = WifiStatusError;
    }
    if(status == WifiStatusOk) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s", HTTP_RESULT_OK);
    } else {
        api_reply_error(c, kResponses[status].code, kResponses[status].message);
    }
}

// The service's record, or null after a 503.
Wifi* open_wifi(struct mg_connection* c) {
    if(!teko_record_exists(RECORD_WIFI)) {
        api_reply_error(c, 503, "WiFi service not available");
        return nullptr;
    }
    return static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
}

void close_wifi() {
    teko_record_close(RECORD_WIFI);
}

bool api_wifi_get_status_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*,
                                  void*) {
    if(!teko_string_empty(path)) return false;
    Wifi* wifi = open_wifi(c);
    if(!wifi) return true;
    WifiInfo info;
    const WifiStatus status = wifi_get_info(wifi, &info);
    close_wifi();
    if(status != WifiStatusOk) {
        reply_status(c, status);
        return true;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "state", info.state <= WifiStateReconnecting ? kStateTexts[info.state] : "unknown");
    if(info.state == WifiStateConnected) {
        char text[48];
        info.ssid[WIFI_SSID_SIZE - 1] = '\0';
        cJSON_AddStringToObject(object, "ssid", info.ssid);
        cJSON_AddStringToObject(object, "security", api_wifi_security_text(info.security_mode));
        wifi_format_bssid(info.bssid, text, sizeof(text));
        cJSON_AddStringToObject(object, "bssid", text);
        cJSON_AddNumberToObject(object, "channel", info.channel);
        cJSON_AddNumberToObject(object, "rssi", info.rssi);
        cJSON* config = cJSON_AddObjectToObject(object, "ip_config");
        const WifiIpConfig& ip = info.ip_config;
        cJSON_AddStringToObject(config, "ip_method", ip.mgmt == WifiIpManagementStatic ? "static" : "dhcp");
        cJSON_AddStringToObject(config, "ip_type", ip.type == WifiIpTypeV6 ? "ipv6" : "ipv4");
        if(ip.type == WifiIpTypeV6) {
            wifi_format_ipv6(ip.ip6.global.bytes, text, sizeof(text));
        } else {
            wifi_format_ipv4(ip.ip4.address.bytes, text, sizeof(text));
        }
        cJSON_AddStringToObject(config, "address", text);
    }
    api_reply_json(c, 200, object, true);
    return true;
}

bool api_wifi_get_networks_callback(const TekoString* path, HttpMethod, struct mg_connection* c,
                                    struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    Wifi* wifi = open_wifi(c);
    if(!wifi) return true;
    WifiScanResult results[kNetworksMax];
    uint8_t count = 0;
    const WifiStatus status = wifi_scan(wifi, results, &count, kNetworksMax);
    close_wifi();
    if(status != WifiStatusOk) {
        reply_status(c, status);
        return true;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddNumberToObject(object, "count", count);
    cJSON* networks = cJSON_AddArrayToObject(object, "networks");
    for(uint8_t i = 0; i < count; i++) {
        cJSON* network = cJSON_CreateObject();
        results[i].ssid[WIFI_SSID_SIZE - 1] = '\0';
        cJSON_AddStringToObject(network, "ssid", results[i].ssid);
        cJSON_AddStringToObject(network, "security", api_wifi_security_text(results[i].security_mode));
        cJSON_AddNumberToObject(network, "rssi", -int(results[i].rssi));
        cJSON_AddItemToArray(networks, network);
    }
    api_reply_json(c, 200, object, true);
    return true;
}

bool api_wifi_connect_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message* hm,
                               void*) {
    if(!teko_string_empty(path)) return false;
    Wifi* wifi = open_wifi(c);
    if(!wifi) return true;
    WifiCredentials credentials;
    WifiIpConfig ip_config;
    TekoString* error = teko_string_alloc();
    if(api_wifi_connect_parse_config(hm->body.buf, hm->body.len, &credentials, &ip_config, error)) {
        reply_status(c, wifi_connect(wifi, &credentials, &ip_config));
    } else {
        api_reply_error(c, 400, teko_string_get_cstr(error));
    }
    teko_string_free(error);
    // The passphrase stays in no buffer of the server.
    std::memset(&credentials, 0, sizeof(credentials));
    close_wifi();
    return true;
}

bool api_wifi_disconnect_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*,
                                  void*) {
    if(!teko_string_empty(path)) return false;
    Wifi* wifi = open_wifi(c);
    if(!wifi) return true;
    WifiStatus status = wifi_disconnect(wifi);
    // Leaving through the API forgets the network: the next start does not join it again.
    if(status == WifiStatusOk) status = wifi_forget(wifi);
    close_wifi();
    reply_status(c, status);
    return true;
}

} // namespace

extern "C" {

const HttpHandler http_api_wifi_handlers[] = {
    {.uri = "wifi/networks",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_wifi_get_networks_callback, nullptr}},
    {.uri = "wifi/connect",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_wifi_connect_callback, nullptr}},
    {.uri = "wifi/disconnect",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_wifi_disconnect_callback, nullptr}},
    {.uri = "wifi/status",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_wifi_get_status_callback, nullptr}},
};
const size_t http_api_wifi_handlers_count = sizeof(http_api_wifi_handlers) / sizeof(http_api_wifi_handlers[0]);

} // extern "C"
