#include "brightness_settings.h"

#include <setting_provider/setting_provider.h>

#include <cstddef>

namespace {

const char* const kModes[] = {"auto", "manual"};
const uint8_t kModeDefault = BrightnessControlBrightnessModeAuto;
const SettingProviderEnumInterface kMode = {kModes, 2, sizeof(uint8_t), &kModeDefault};

bool brightness_valid(const SettingProviderSetting*, int value) {
    return value >= 0 && value <= 100;
}
const SettingProviderIntInterface kBrightness = {brightness_valid, 50};

const SettingProviderSetting kFields[] = {
    {"mode", &kMode, nullptr, offsetof(BrightnessSettings, mode), SettingProviderSettingTypeEnum},
    {"brightness", &kBrightness, nullptr, offsetof(BrightnessSettings, brightness), SettingProviderSettingTypeInt},
};
const SettingProviderStructInterface kRoot = {nullptr, kFields, 2};
const SettingProviderSetting kRootSetting = {nullptr, &kRoot, nullptr, 0, SettingProviderSettingTypeStruct};

} // namespace

extern "C" void brightness_settings_load(BrightnessSettings* settings) {
    SettingProvider* provider =
        setting_provider_alloc(BRIGHTNESS_SETTINGS_PATH, BRIGHTNESS_SETTINGS_VERSION, nullptr, 0);
    setting_provider_load(provider, &kRootSetting, settings);
    setting_provider_free(provider);
}

extern "C" bool brightness_settings_save(const BrightnessSettings* settings) {
    SettingProvider* provider =
        setting_provider_alloc(BRIGHTNESS_SETTINGS_PATH, BRIGHTNESS_SETTINGS_VERSION, nullptr, 0);
    const bool saved = setting_provider_save(provider, &kRootSetting, settings);
    setting_provider_free(provider);
    return saved;
}
