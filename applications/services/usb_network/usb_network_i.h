#pragma once

// Inside the USB network service: settings, descriptors and the interface.

#include "usb_network.h"

#include <dhserver/dhserver.h>
#include <lwip/netif.h>
#include <setting_provider/types/interface.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define USB_NETWORK_TAG "UsbNet"
#define USB_GLUE_TAG "UsbGlue"
#define USB_NETWORK_SETTINGS_VERSION 1
#define USB_NETWORK_SETTINGS_PATH "/data/settings.json"

/** Four bytes in network order. */
typedef struct {
    uint8_t bytes[4];
} UsbNetworkIpAddress;

typedef struct {
    UsbNetworkIpAddress address;
    UsbNetworkIpAddress netmask;
    UsbNetworkIpAddress gateway;
} UsbNetworkIpConfig;

typedef struct {
    UsbNetworkIpConfig ip_config;
} UsbNetworkSettings;

struct UsbNetwork {
    struct netif netif;
    DhcpServerConfig dhcp_config;
    UsbNetworkSettings settings;
    TekoState* state;
    uint8_t host_mac[6];
};

/** The root node of the settings file. */
extern const SettingProviderSetting usb_network_settings_root;
void usb_network_settings_defaults(UsbNetworkSettings* settings);
/** "a.b.c.d" with four numbers of at most 255; false otherwise. */
bool usb_network_ip_parse(const char* text, UsbNetworkIpAddress* address);
/** Loads the settings file into `settings` (defaults when missing or invalid). */
void usb_network_settings_load(UsbNetworkSettings* settings);

/** Product settings of the USB identity. */
#define USB_NETWORK_VENDOR_ID 0x1209
#define USB_NETWORK_PRODUCT_ID 0x4B53
#define USB_NETWORK_MANUFACTURER "Velmora"
#define USB_NETWORK_WEBUSB_HOST "kestrin.local"

enum {
    UsbStrLang = 0,
    UsbStrManufacturer = 1,
    UsbStrProduct = 2,
    UsbStrSerial = 3,
    UsbStrNcmInterface = 4,
    UsbStrNcmMac = 5,
    UsbStrCount = 6,
};

#define USB_NETWORK_MS_OS_20_LENGTH 178
#define USB_NETWORK_BOS_LENGTH 64
#define USB_NETWORK_CONFIG_LENGTH 94

extern const uint8_t usb_network_ms_os_20_set[];
/** The landing-page URL descriptor. */
const uint8_t* usb_network_webusb_url(void);

#ifdef __cplusplus
}
#endif
