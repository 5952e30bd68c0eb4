#include "usb_network_i.h"

#include <setting_provider/setting_provider.h>

extern "C" void usb_network_settings_load(UsbNetworkSettings* settings) {
    usb_network_settings_defaults(settings);
    SettingProvider* provider =
        setting_provider_alloc(USB_NETWORK_SETTINGS_PATH, USB_NETWORK_SETTINGS_VERSION, nullptr, 0);
    setting_provider_load(provider, &usb_network_settings_root, settings);
    setting_provider_free(provider);
}
