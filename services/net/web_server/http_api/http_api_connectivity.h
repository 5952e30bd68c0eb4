#pragma once

// The routes of the radio services: "wifi", "ble" and "smart_home" after "/api/", each a table of its own that
// the API root adds; the body of wifi/connect read apart, for the tests and the fuzz target.

#include "../web_server_i.h"

#include <wifi.h>

#include <cjson/cJSON.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HTTP_WIFI_TAG "HttpWiFi"

extern const HttpHandler http_api_wifi_handlers[];
extern const size_t http_api_wifi_handlers_count;
extern const HttpHandler http_api_ble_handlers[];
extern const size_t http_api_ble_handlers_count;
extern const HttpHandler http_api_smart_home_handlers[];
extern const size_t http_api_smart_home_handlers_count;

/** Reads the body of POST wifi/connect; false with the 400 message in `error` on the first problem found. */
bool api_wifi_connect_parse_config(const char* body, size_t size, WifiCredentials* credentials, WifiIpConfig* ip_config,
                                   TekoString* error);

/** The security text of a mode ("WPA2"), "Unknown" for a value above 7. */
const char* api_wifi_security_text(uint8_t security);

/** {"error": message} with the status code; the message is escaped as JSON text. */
void api_reply_error(struct mg_connection* c, int status, const char* message);
/** The object as the body, formatted or not; frees it. */
void api_reply_json(struct mg_connection* c, int status, cJSON* object, bool formatted);

#ifdef __cplusplus
}
#endif
