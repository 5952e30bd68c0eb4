#pragma once

// The Wi-Fi service's inside, for its own files, its tests and its fuzz target: the frames of link channel 1,
// the request admission and the state transitions, the settings file and the interface "WL".

#include <wifi.h>

#include <core/api_lock.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WIFI_TAG "Wifi"
#define WIFI_NET_TAG "WifiNet"

#define WIFI_REQUEST_FRAME_SIZE 100u
#define WIFI_RESPONSE_FRAME_SIZE 1016u
/** The longest peer status; anything above is taken as a failure. */
#define WIFI_PEER_STATUS_MAX WifiStatusConfigurationFailed

typedef enum {
    WifiRequestTypeInit = 0,
    WifiRequestTypeScan = 1,
    WifiRequestTypeConnect = 2,
    WifiRequestTypeDisconnect = 3,
    WifiRequestTypeBackendInfo = 4, /**< only ever a frame the co-processor sends by itself */
    WifiRequestTypeForget = 5,
    WifiRequestTypeDeinit = 6,
} WifiRequestTypeValue;
typedef uint8_t WifiRequestType;

typedef enum {
    WifiBackendStateDisconnected = 0, /**< the co-processor has given the connection up */
    WifiBackendStateConnected = 1, /**< associated again */
    WifiBackendStateReconnecting = 2, /**< the link was lost and it is reconnecting */
} WifiBackendState;

/* ---- frames of channel 1 ---- */

/** The 100-byte request: the type and, for Connect, the credentials. */
void wifi_request_frame_build(uint8_t frame[WIFI_REQUEST_FRAME_SIZE], WifiRequestType type,
                              const WifiCredentials* credentials);

typedef enum {
    WifiResponseVerdictAnswer = 0, /**< the answer to the request in progress */
    WifiResponseVerdictReport = 1, /**< a backend report */
    WifiResponseVerdictDrop = 2, /**< nothing to act on: `reason` says why */
} WifiResponseVerdict;

/** A response frame as the service acts on it. */
typedef struct {
    WifiRequestType type;
    WifiStatus status; /**< at most WIFI_PEER_STATUS_MAX */
    union {
        uint8_t hw_address[6];
        struct {
            WifiScanResult results[WIFI_SCAN_RESULTS_MAX]; /**< each ssid terminated */
            uint8_t count; /**< at most WIFI_SCAN_RESULTS_MAX */
        } scan;
        struct {
            uint8_t state; /**< WifiBackendState */
            uint8_t bssid[6];
            int32_t rssi;
            uint16_t channel;
        } backend;
    };
} WifiResponse;

/** Reads a frame from the co-processor against the request in progress (`in_progress` false: none, so only a
 * report is taken). A frame of the wrong size, of an unknown type, unsolicited or for another request, or a
 * report of an unknown state is dropped; a status above WIFI_PEER_STATUS_MAX becomes WifiStatusError, a scan
 * count above 28 is 28 and a name without its terminator keeps its first 33 characters (each noted in `note`,
 * which may be null). */
WifiResponseVerdict wifi_response_decode(const uint8_t* frame, size_t size, bool in_progress,
                                         WifiRequestType in_progress_type, WifiResponse* response, const char** reason,
                                         const char** note);

/* ---- admission and transitions ---- */

/** Ok when `type` may run in `state`, else the status it is refused with. */
WifiStatus wifi_state_check_request_type(WifiState state, WifiRequestType type);
/** Clears every field and sets rssi to -99. */
void wifi_info_reset(WifiInfo* info);
/** Applies the transition to `to` to the info; null when it is allowed, else the text of the programming error.
 * Into Connecting the name and security are copied from `credentials`, into Connected `ip_config`. */
const char* wifi_state_transition_apply(WifiInfo* info, WifiState to, const WifiCredentials* credentials,
                                        const WifiIpConfig* ip_config);

/* ---- the settings file "/data/settings.json" of "wifi" ---- */

typedef struct {
    WifiCredentials credentials;
    WifiIpConfig ip_config;
} WifiSettings;

#define WIFI_SETTINGS_PATH "/data/settings.json"
#define WIFI_SETTINGS_VERSION 1

void wifi_settings_defaults(WifiSettings* settings);
/** From the file, repaired where needed; the defaults when it cannot be read. */
void wifi_settings_load(WifiSettings* settings);
bool wifi_settings_save(const WifiSettings* settings);
bool wifi_settings_reset(void);
/** The document text of `settings` (tests). */
bool wifi_settings_to_text(const WifiSettings* settings, TekoString* out);
/** Loads from text without a file; true when every field loaded as stored (tests and the fuzz target). */
bool wifi_settings_from_text(const char* text, size_t size, WifiSettings* settings);

/* ---- the interface "WL" ---- */

typedef struct WifiNet WifiNet;

WifiNet* wifi_net_alloc(void);
/** Adds the interface once (waiting for the USB network first, so the Wi-Fi one becomes the default) with the
 * co-processor's MAC address and opens channel 2. */
void wifi_net_init(WifiNet* net, const uint8_t hw_address[6]);
/** True once the interface has its IPv4 configuration: at once for a static one, after DHCP (at most 30000 ms)
 * for a dynamic one. */
bool wifi_net_up(WifiNet* net, const WifiIpConfig* ip_config);
void wifi_net_down(WifiNet* net);
void wifi_net_get_ip_config(WifiNet* net, WifiIpConfig* ip_config);
/** The DHCP host name from the device name: "Kestrin", or "Kestrin" and the name, each character other than a
 * letter, digit or hyphen made a hyphen ("Kestrin-Desk-42"). */
void wifi_net_set_hostname(WifiNet* net, const char* device_name);
/** The host name rule alone. */
void wifi_net_hostname_from_device_name(const char* device_name, char* out, size_t size);
/** The interface alone, without channel 2 (the fuzz target): added once, made the default, the MAC set. */
void wifi_net_add_interface(WifiNet* net, const uint8_t hw_address[6]);
/** One frame of channel 2 into the interface (the link's receive hook; the fuzz target calls it too). */
void wifi_net_receive(WifiNet* net, const uint8_t* frame, size_t size);

#ifdef __cplusplus
}
#endif
