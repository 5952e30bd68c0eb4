#pragma once

// The co-processor's Wi-Fi: on channel 1 it answers the firmware's 100-byte requests (Init with its MAC address,
// Scan from the access points in range, Connect checking name, security and passphrase, Disconnect) with 1016-byte
// responses of the same type, and reports on its own (type 4) when the joined network is lost, found again or
// given up. On channel 2 it bridges Ethernet frames between the firmware and the wireless network of the access
// point (sim_wifi_ap.h) while it is joined. Call from any thread once attached.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_WIFI_CONTROL_CHANNEL 1u
#define SIM_COPROCESSOR_WIFI_DATA_CHANNEL 2u
#define SIM_COPROCESSOR_WIFI_REQUEST_SIZE 100u
#define SIM_COPROCESSOR_WIFI_RESPONSE_SIZE 1016u
#define SIM_COPROCESSOR_WIFI_SCAN_MAX 28u
#define SIM_COPROCESSOR_WIFI_SSID_MAX 33u /**< characters; 34 bytes with the terminator */
#define SIM_COPROCESSOR_WIFI_PASSPHRASE_MAX 63u

/** The request and response types. */
typedef enum {
    SimWifiRequestInit = 0,
    SimWifiRequestScan = 1,
    SimWifiRequestConnect = 2,
    SimWifiRequestDisconnect = 3,
    SimWifiRequestBackendInfo = 4, /**< only ever sent by the co-processor */
} SimWifiRequest;

/** The statuses it answers with. */
typedef enum {
    SimWifiStatusOk = 0,
    SimWifiStatusError = 1,
    SimWifiStatusAccessPointNotFound = 6,
    SimWifiStatusAuthenticationFailed = 7,
} SimWifiStatus;

typedef enum {
    SimWifiSecurityOpen = 0,
    SimWifiSecurityWpa = 1,
    SimWifiSecurityWpa2 = 2,
    SimWifiSecurityWep = 3,
    SimWifiSecurityWpaWpa2Mixed = 4,
    SimWifiSecurityWpa3 = 5,
    SimWifiSecurityWpa3Transition = 6,
    SimWifiSecurityUnsupported = 7,
} SimWifiSecurity;

/** Where the radio stands with the network it joined. */
typedef enum {
    SimWifiLinkIdle = 0, /**< not joined */
    SimWifiLinkConnected = 1,
    SimWifiLinkReconnecting = 2, /**< the network went out of range; it keeps trying */
} SimWifiLink;

/** Installs the handlers of channels 1 and 2 (after sim_coprocessor_attach) and leaves the network; the access
 * points in range stay. */
void sim_coprocessor_wifi_attach(void);
/** The MAC address it reports at Init. */
void sim_coprocessor_wifi_set_mac(const uint8_t mac[6]);
/** Scan answers take `scan_ms`, joining `connect_ms`, giving up a removed network `give_up_ms` (defaults 1000, 300,
 * 3000). */
void sim_coprocessor_wifi_set_timing(uint32_t scan_ms, uint32_t connect_ms, uint32_t give_up_ms);

/* ---- access points in range ---- */
/** "open", "wpa", "wpa2", "wep", "wpa_wpa2_mixed", "wpa3", "wpa3_transition"; false for another word. */
bool sim_coprocessor_wifi_security_parse(const char* word, uint8_t* security);
/** The word of a security it knows; "unsupported" for any other value. */
const char* sim_coprocessor_wifi_security_name(uint8_t security);
/** Adds one (or replaces the one of that name) in range. `rssi` is the magnitude of its signal in dBm (1 to 120; 0
 * picks one from the name); the channel and BSSID come from the name. False for a name of 0 or more than 33 bytes,
 * a passphrase of more than 63 or a security it does not know. */
bool sim_coprocessor_wifi_ap_add(const char* ssid, uint8_t security, const char* passphrase, uint8_t rssi);
/** Takes the network out of range (null: the one joined); a joined radio reports the loss and keeps trying. */
bool sim_coprocessor_wifi_ap_drop(const char* ssid);
/** Brings it back in range (null: the one the radio tries to rejoin); a radio trying to rejoin it does so. */
bool sim_coprocessor_wifi_ap_restore(const char* ssid);
/** Removes it for good (null: the one joined); a joined radio reports the loss, then gives up. */
bool sim_coprocessor_wifi_ap_remove(const char* ssid);
size_t sim_coprocessor_wifi_ap_count(void);
/** Keeps the access points in this file (one a line), loading it now and saving every change; null: none. */
void sim_coprocessor_wifi_set_table_file(const char* path);

/* ---- the radio ---- */
/** While silent it answers nothing on channel 1 and reports nothing. */
void sim_coprocessor_wifi_set_silent(bool silent);
bool sim_coprocessor_wifi_silent(void);
SimWifiLink sim_coprocessor_wifi_link(void);
/** The name of the network joined or being rejoined into `out` (with its terminator); its length, 0 when none. */
size_t sim_coprocessor_wifi_joined(char* out, size_t size);
/** Requests of that type received on channel 1. */
uint32_t sim_coprocessor_wifi_requests(uint8_t type);
/** The passphrase of the last Connect as it came (tests check what the firmware sent). */
size_t sim_coprocessor_wifi_last_passphrase(char* out, size_t size);
/** Frames carried each way on channel 2. */
uint32_t sim_coprocessor_wifi_frames_to_device(void);
uint32_t sim_coprocessor_wifi_frames_from_device(void);

/* ---- faults the firmware must survive ---- */
typedef enum {
    SimWifiFaultNone = 0,
    /* the next answer is spoiled */
    SimWifiFaultShortAnswer, /**< 1015 bytes */
    SimWifiFaultWrongType, /**< of another type than the request */
    SimWifiFaultStatus9, /**< status 9 */
    SimWifiFaultStatus200, /**< status 200 */
    SimWifiFaultSsidWithoutNul, /**< a scan's first entry has no terminator in its 34 bytes */
    SimWifiFaultCount200, /**< a scan claims 200 entries */
    SimWifiFaultTwice, /**< the answer goes twice */
    SimWifiFaultNoAnswer, /**< the next request gets none */
    /* at once */
    SimWifiFaultUnsolicited, /**< a scan answer nobody asked for */
    SimWifiFaultShortReport, /**< a type-4 report of 10 bytes */
} SimWifiFault;
void sim_coprocessor_wifi_inject(SimWifiFault fault);
/** Any bytes as one frame on channel 1. */
bool sim_coprocessor_wifi_send_raw(const uint8_t* bytes, size_t size);

#ifdef __cplusplus
}

#include <sim_wifi_ap.h>

#include <string>
#include <vector>

/** The access point's network behind the radio. */
SimWifiAccessPoint& sim_coprocessor_wifi_access_point();

struct SimWifiAccessPointInfo {
    std::string ssid;
    uint8_t security;
    uint8_t rssi; /**< magnitude, dBm */
    uint16_t channel;
    bool present; /**< in range */
};
/** The access points it knows, in the order they were added. */
std::vector<SimWifiAccessPointInfo> sim_coprocessor_wifi_ap_list();
#endif
