#include "device_name_settings.h"

#include <setting_provider/setting_provider.h>

#include <cstddef>

namespace {

bool name_valid(const SettingProviderSetting*, const char* value) {
    return device_name_validate(value) == DeviceNameErrorNone;
}

const SettingProviderStringInterface kName = {name_valid, DEVICE_NAME_DEFAULT, DEVICE_NAME_MAX_LENGTH + 1};
const SettingProviderSetting kFields[] = {
    {"name", &kName, nullptr, offsetof(DeviceNameSettings, name), SettingProviderSettingTypeString},
};
const SettingProviderStructInterface kRoot = {nullptr, kFields, 1};
const SettingProviderSetting kRootSetting = {nullptr, &kRoot, nullptr, 0, SettingProviderSettingTypeStruct};

} // namespace

extern "C" void device_name_settings_load(DeviceNameSettings* settings) {
    SettingProvider* provider =
        setting_provider_alloc(DEVICE_NAME_SETTINGS_PATH, DEVICE_NAME_SETTINGS_VERSION, nullptr, 0);
    setting_provider_load(provider, &kRootSetting, settings);
    setting_provider_free(provider);
}

extern "C" bool device_name_settings_save(const DeviceNameSettings* settings) {
    SettingProvider* provider =
        setting_provider_alloc(DEVICE_NAME_SETTINGS_PATH, DEVICE_NAME_SETTINGS_VERSION, nullptr, 0);
    const bool saved = setting_provider_save(provider, &kRootSetting, settings);
    setting_provider_free(provider);
    return saved;
}
