#include "power_i.h"

#include <setting_provider/setting_provider.h>

#include <cstddef>

namespace {

bool limit_valid(const SettingProviderSetting*, int value) {
    return value >= 30 && value <= 100;
}

const SettingProviderIntInterface kLimit = {limit_valid, 100};
const SettingProviderSetting kFields[] = {
    {"charge_limit", &kLimit, nullptr, offsetof(PowerSettings, charge_limit), SettingProviderSettingTypeInt},
};
const SettingProviderStructInterface kRoot = {nullptr, kFields, sizeof(kFields) / sizeof(kFields[0])};
const SettingProviderSetting kRootSetting = {nullptr, &kRoot, nullptr, 0, SettingProviderSettingTypeStruct};

} // namespace

extern "C" bool power_settings_load(PowerSettings* settings) {
    SettingProvider* provider = setting_provider_alloc(POWER_SETTINGS_PATH, POWER_SETTINGS_VERSION, nullptr, 0);
    const bool loaded = setting_provider_load(provider, &kRootSetting, settings);
    setting_provider_free(provider);
    return loaded;
}

extern "C" bool power_settings_save(const PowerSettings* settings) {
    SettingProvider* provider = setting_provider_alloc(POWER_SETTINGS_PATH, POWER_SETTINGS_VERSION, nullptr, 0);
    const bool saved = setting_provider_save(provider, &kRootSetting, settings);
    setting_provider_free(provider);
    return saved;
}
