#include "usb_network_i.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UsbNetworkIpConfig kDefaults = {{{10, 0, 4, 20}}, {{255, 255, 255, 0}}, {{0, 0, 0, 0}}};

bool ip_is_valid(const SettingProviderSetting*, const void*) {
    return true; // every four bytes are an address; only the text can be wrong
}

bool ip_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    const uint8_t* b = static_cast<const UsbNetworkIpAddress*>(field)->bytes;
    teko_string_printf(out, "%hhu.%hhu.%hhu.%hhu", b[0], b[1], b[2], b[3]);
    return true;
}

bool ip_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    return usb_network_ip_parse(text, static_cast<UsbNetworkIpAddress*>(field));
}

const SettingProviderCustomInterface kAddress = {ip_is_valid, ip_serialize,       ip_deserialize,
                                                 nullptr,     &kDefaults.address, sizeof(UsbNetworkIpAddress)};
const SettingProviderCustomInterface kNetmask = {ip_is_valid, ip_serialize,       ip_deserialize,
                                                 nullptr,     &kDefaults.netmask, sizeof(UsbNetworkIpAddress)};
const SettingProviderCustomInterface kGateway = {ip_is_valid, ip_serialize,       ip_deserialize,
                                                 nullptr,     &kDefaults.gateway, sizeof(UsbNetworkIpAddress)};

const SettingProviderSetting kIpConfigFields[] = {
    {"address", &kAddress, nullptr, offsetof(UsbNetworkIpConfig, address), SettingProviderSettingTypeCustom},
    {"netmask", &kNetmask, nullptr, offsetof(UsbNetworkIpConfig, netmask), SettingProviderSettingTypeCustom},
    {"gateway", &kGateway, nullptr, offsetof(UsbNetworkIpConfig, gateway), SettingProviderSettingTypeCustom},
};
const SettingProviderStructInterface kIpConfig = {nullptr, kIpConfigFields, 3};

const SettingProviderSetting kRootFields[] = {
    {"ip_config", &kIpConfig, nullptr, offsetof(UsbNetworkSettings, ip_config), SettingProviderSettingTypeStruct},
};
const SettingProviderStructInterface kRoot = {nullptr, kRootFields, 1};

} // namespace

extern "C" {

const SettingProviderSetting usb_network_settings_root = {nullptr, &kRoot, nullptr, 0,
                                                          SettingProviderSettingTypeStruct};

void usb_network_settings_defaults(UsbNetworkSettings* settings) {
    settings->ip_config = kDefaults;
}

bool usb_network_ip_parse(const char* text, UsbNetworkIpAddress* address) {
    unsigned long n[4];
    if(std::sscanf(text, "%lu.%lu.%lu.%lu", &n[0], &n[1], &n[2], &n[3]) != 4) return false;
    for(unsigned long v : n) {
        if(v > 255) return false;
    }
    for(int i = 0; i < 4; i++) address->bytes[i] = uint8_t(n[i]);
    return true;
}

} // extern "C"
