#pragma once

// The USB network's settings: the addresses of the "EX" interface and the file they are kept in. The file's
// reader (usb_network_settings_load) is a library of its own, so a test can supply the settings instead.

#include <setting_provider/types/interface.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

/** The root node of the settings file. */
extern const SettingProviderSetting usb_network_settings_root;
void usb_network_settings_defaults(UsbNetworkSettings* settings);
/** "a.b.c.d" with four numbers of at most 255; false otherwise. */
bool usb_network_ip_parse(const char* text, UsbNetworkIpAddress* address);
/** Loads the settings file into `settings` (defaults when missing or invalid). */
void usb_network_settings_load(UsbNetworkSettings* settings);

#ifdef __cplusplus
}
#endif
