/*
 * The USB network settings come up as their defaults on every load; no file is read.
 */
#include <usb_network_settings.h>

extern "C" void usb_network_settings_load(UsbNetworkSettings* settings) {
    usb_network_settings_defaults(settings);
}
