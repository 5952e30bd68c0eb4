#pragma once

// Inside the USB network service: settings, descriptors and the interface.

#include "usb_network.h"
#include "usb_network_settings.h"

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

struct UsbNetwork {
    struct netif netif;
    DhcpServerConfig dhcp_config;
    UsbNetworkSettings settings;
    TekoState* state;
    uint8_t host_mac[6];
};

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
