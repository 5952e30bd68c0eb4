#pragma once

// The Wi-Fi service (record "wifi"): joins a wireless network through the radio co-processor, which runs the
// Wi-Fi stack itself, on link channel 1 (requests and answers) and 2 (Ethernet frames through the interface
// "WL"). It keeps the connection state in a value cell that the time service, the DNS glue, the status bar, the
// discovery service and the HTTP API follow, and the network joined last in its settings file, joined again by
// itself at the next start.

#include <core/state.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_WIFI "wifi"

typedef struct Wifi Wifi;

typedef enum {
    WifiStateUnknown = 0, /**< the co-processor is not initialised */
    WifiStateDisconnected = 1,
    WifiStateConnected = 2,
    WifiStateConnecting = 3,
    WifiStateDisconnecting = 4,
    WifiStateReconnecting = 5,
} WifiStateValue;
typedef uint8_t WifiState;

/** The result of every request. */
typedef enum {
    WifiStatusOk = 0,
    WifiStatusError = 1,
    WifiStatusTimeout = 2,
    WifiStatusAlreadyConnected = 3,
    WifiStatusAlreadyDisconnected = 4,
    WifiStatusScanNotPossible = 5,
    WifiStatusAccessPointNotFound = 6,
    WifiStatusAuthenticationFailed = 7,
    WifiStatusConfigurationFailed = 8,
    WifiStatusMax = 9, /**< held in a waiting caller's status while its request is unanswered */
} WifiStatusValue;
typedef uint8_t WifiStatus;

typedef enum {
    WifiSecurityModeOpen = 0,
    WifiSecurityModeWpa = 1,
    WifiSecurityModeWpa2 = 2,
    WifiSecurityModeWep = 3,
    WifiSecurityModeWpaWpa2Mixed = 4,
    WifiSecurityModeWpa3 = 5,
    WifiSecurityModeWpa3Transition = 6,
    WifiSecurityModeUnsupported = 7,
} WifiSecurityModeValue;
typedef uint8_t WifiSecurityMode;

#define WIFI_SSID_SIZE 34u /**< 33 characters and the terminator */
#define WIFI_PASSPHRASE_SIZE 64u /**< 63 characters and the terminator */
#define WIFI_SCAN_RESULTS_MAX 28u

typedef struct __attribute__((packed)) {
    char ssid[WIFI_SSID_SIZE];
    char passphrase[WIFI_PASSPHRASE_SIZE];
    WifiSecurityMode security_mode;
} WifiCredentials;

typedef struct __attribute__((packed)) {
    char ssid[WIFI_SSID_SIZE];
    WifiSecurityMode security_mode;
    uint8_t rssi; /**< the magnitude of the signal in dBm: 60 stands for -60 dBm */
} WifiScanResult;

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

/** Eight 16-bit groups in network order. */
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

/** Only IPv4 is configured on the interface; the IPv6 part is carried but never applied. */
typedef struct {
    uint8_t mgmt; /**< WifiIpManagement */
    uint8_t type; /**< WifiIpType */
    WifiIpv4Settings ip4;
    WifiIpv6Settings ip6;
} WifiIpConfig;

/** The value cell's content. All zero at start (state Unknown). */
typedef struct {
    char ssid[WIFI_SSID_SIZE];
    uint8_t bssid[6];
    int32_t rssi; /**< dBm */
    uint16_t channel;
    uint8_t security_mode;
    WifiIpConfig ip_config;
    WifiState state;
} WifiInfo;

/** The service body of the table row "WifiSrv". */
int32_t wifi_srv(void* context);

/** The value cell of WifiInfo; subscribers are called on the service thread with the cell locked after every
 * change (and every other locked access), so they copy and hand work off. A new subscriber is called at once. */
TekoState* wifi_get_state(Wifi* wifi);
WifiStatus wifi_get_info(Wifi* wifi, WifiInfo* info);

/* The blocking calls wait at most 5000 ms to hand their request to the service (then WifiStatusTimeout) and
 * then for the service's answer, which comes once the co-processor has answered or its answer is overdue. */

/** Scans (only while Disconnected, else WifiStatusScanNotPossible): copies at most `max_count` (1 or more)
 * networks into `results` and their number into `count`. */
WifiStatus wifi_scan(Wifi* wifi, WifiScanResult* results, uint8_t* count, uint8_t max_count);
/** Joins (only while Disconnected, else WifiStatusAlreadyConnected): Ok once associated, the interface has its
 * IPv4 configuration and the network is saved; the co-processor's failure; WifiStatusConfigurationFailed when
 * no address could be configured (the service then leaves the network again). */
WifiStatus wifi_connect(Wifi* wifi, const WifiCredentials* credentials, const WifiIpConfig* ip_config);
/** Leaves (while Connected, Connecting or Reconnecting, else WifiStatusAlreadyDisconnected); the saved network
 * stays. */
WifiStatus wifi_disconnect(Wifi* wifi);
/** Forgets the saved network (only while Disconnected, else WifiStatusError). */
WifiStatus wifi_forget(Wifi* wifi);

/** "0A:1B:2C:3D:4E:5F". */
void wifi_format_bssid(const uint8_t bssid[6], char* out, size_t size);
/** "192.168.1.20". */
void wifi_format_ipv4(const uint8_t address[4], char* out, size_t size);
/** RFC 5952's lower-case form: the longest run of two or more zero groups (the first of equally long ones) as
 * "::", as in fe80::1. */
void wifi_format_ipv6(const uint8_t address[16], char* out, size_t size);

#ifdef __cplusplus
}
#endif
