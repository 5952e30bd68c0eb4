/*
 * Describes the settings record as a table of keys, types, defaults and offsets, and lets the
 * setting provider move the values between the JSON file and the struct. Load and save share the
 * same root node, path and version, so each reads or writes the same layout. A provider lives for
 * one call only, and nothing is kept between calls.
 */
#include "sysctl_settings.h"

#include <core/record.h>
#include <setting_provider/setting_provider.h>
#include <storage.h>
#include <teko_hal_nvm.h>

#include <cstddef>

namespace {

// A function and not a constant, because the default is the flag's present state: with no file
// yet, the load takes that state over, and the hook then writes the same value back to the flag.
bool debug_default() {
    return teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
}

bool level_valid(const SettingProviderSetting*, int value) {
    return value >= 0 && value <= 3;
}

bool ui_mode_valid(const SettingProviderSetting*, int value) {
    return value >= 0 && value <= 2;
}

const SettingProviderBoolInterface kWifi = {nullptr, false};
const SettingProviderIntInterface kLevel = {level_valid, 0};
const SettingProviderBoolInterface kDebug = {debug_default, false};
const SettingProviderIntInterface kUiMode = {ui_mode_valid, 0};

// The interface pointer is untyped, so the compiler cannot check a row: the setting type, the
// interface struct and the C type of the field at the offset must be kept in agreement by hand.
const SettingProviderSetting kFields[] = {
    {"cli_wifi_enabled", &kWifi, nullptr, offsetof(SysctlSettingsV1, cli_wifi_enabled), SettingProviderSettingTypeBool},
    {"websrv_accesslog_level", &kLevel, nullptr, offsetof(SysctlSettingsV1, websrv_accesslog_level),
     SettingProviderSettingTypeInt},
    {"debug_enabled", &kDebug, nullptr, offsetof(SysctlSettingsV1, debug_enabled), SettingProviderSettingTypeBool},
    {"ui_debug_mode", &kUiMode, nullptr, offsetof(SysctlSettingsV1, ui_debug_mode), SettingProviderSettingTypeInt},
};
const SettingProviderStructInterface kRoot = {nullptr, kFields, sizeof(kFields) / sizeof(kFields[0])};
const SettingProviderSetting kRootSetting = {nullptr, &kRoot, nullptr, 0, SettingProviderSettingTypeStruct};

} // namespace

extern "C" void sysctl_settings_load(SysctlSettingsV1* settings) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    // One level at a time: a fresh card has no "/ext/apps_data" either.
    storage_simply_mkdir(storage, SYSCTL_SETTINGS_PARENT);
    storage_simply_mkdir(storage, SYSCTL_SETTINGS_DIR);
    teko_record_close(RECORD_STORAGE);
    SettingProvider* provider = setting_provider_alloc(SYSCTL_SETTINGS_PATH, SYSCTL_SETTINGS_VERSION, nullptr, 0);
    setting_provider_load(provider, &kRootSetting, settings);
    setting_provider_free(provider);
}

extern "C" bool sysctl_settings_save(const SysctlSettingsV1* settings) {
    SettingProvider* provider = setting_provider_alloc(SYSCTL_SETTINGS_PATH, SYSCTL_SETTINGS_VERSION, nullptr, 0);
    const bool saved = setting_provider_save(provider, &kRootSetting, settings);
    setting_provider_free(provider);
    return saved;
}
