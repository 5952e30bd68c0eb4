// The BLE settings file: whether advertising comes back on at the next start.

#include "ble_i.h"

#include <setting_provider/setting_provider.h>

#include <cstddef>

namespace {

// Loads and saves one boolean through a setting provider that is allocated and freed within each
// call, so nothing is kept between calls. Both directions share one description: kRootSetting
// leads to kFields, whose row ties "enabled" to its offset in this struct.
struct BleSettingsV1 {
    bool enabled;
};

const SettingProviderBoolInterface kEnabled = {nullptr, false};
const SettingProviderSetting kFields[] = {
    {"enabled", &kEnabled, nullptr, offsetof(BleSettingsV1, enabled), SettingProviderSettingTypeBool},
};
const SettingProviderStructInterface kRoot = {nullptr, kFields, 1};
const SettingProviderSetting kRootSetting = {nullptr, &kRoot, nullptr, 0, SettingProviderSettingTypeStruct};

} // namespace

extern "C" bool ble_settings_load_enabled(void) {
    // The result of the load is not looked at, so a load that writes nothing reports false.
    BleSettingsV1 settings = {false};
    SettingProvider* provider = setting_provider_alloc(BLE_SETTINGS_PATH, BLE_SETTINGS_VERSION, nullptr, 0);
    setting_provider_load(provider, &kRootSetting, &settings);
    setting_provider_free(provider);
    return settings.enabled;
}

extern "C" bool ble_settings_save_enabled(bool enabled) {
    const BleSettingsV1 settings = {enabled};
    SettingProvider* provider = setting_provider_alloc(BLE_SETTINGS_PATH, BLE_SETTINGS_VERSION, nullptr, 0);
    const bool saved = setting_provider_save(provider, &kRootSetting, &settings);
    setting_provider_free(provider);
    return saved;
}
