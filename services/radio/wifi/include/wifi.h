#pragma once

// The Wi-Fi service's public interface: the record "wifi" and the value cell of the connection state that the
// time service, the DNS glue and the status bar follow. Until the radio's service exists, a stand-in serves
// the record with the cell at its power-on value (every field zero, state Unknown); tests set the cell
// themselves.

#include <core/state.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_WIFI "wifi"

typedef struct Wifi Wifi;

typedef enum {
    WifiStateUnknown = 0,
    WifiStateDisconnected = 1,
    WifiStateConnected = 2,
    WifiStateConnecting = 3,
    WifiStateDisconnecting = 4,
    WifiStateReconnecting = 5,
} WifiStateValue;
typedef uint8_t WifiState;

typedef enum {
    WifiStatusOk = 0,
    WifiStatusError = 1,
} WifiStatusValue;
typedef uint8_t WifiStatus;

typedef enum {
    WifiIpManagementStatic = 0,
    WifiIpManagementDynamic = 1,
} WifiIpManagement;

typedef enum {
    WifiIpTypeV4 = 0,
    WifiIpTypeV6 = 1,
} WifiIpType;

/** Four bytes in network order; byte 0 is printed first. */
typedef struct {
    uint8_t bytes[4];
} WifiIpv4;

typedef struct {
    uint8_t bytes[16];
} WifiIpv6;

typedef struct {
    WifiIpv4 address;
    WifiIpv4 gateway;
    WifiIpv4 mask;
    WifiIpv4 dns;
} WifiIpv4Settings;

typedef struct {
    WifiIpv6 local;
    WifiIpv6 global;
    WifiIpv6 gateway;
} WifiIpv6Settings;

typedef struct {
    uint8_t mgmt; /**< WifiIpManagement */
    uint8_t type; /**< WifiIpType */
    WifiIpv4Settings ip4;
    WifiIpv6Settings ip6;
} WifiIpConfig;

typedef struct {
    char ssid[34];
    uint8_t bssid[6];
    int32_t rssi;
    uint16_t channel;
    uint8_t security_mode;
    WifiIpConfig ip_config;
    WifiState state;
} WifiInfo;

/** The service body of the table row "WifiSrv". */
int32_t wifi_srv(void* context);

/** The value cell of WifiInfo; a new subscriber is called at once. */
TekoState* wifi_get_state(Wifi* wifi);
WifiStatus wifi_get_info(Wifi* wifi, WifiInfo* info);

#ifdef __cplusplus
}
#endif
