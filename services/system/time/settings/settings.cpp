/*
 * Builds the tree of setting nodes by which the time settings are loaded, saved and checked. Each
 * row joins a file key and a struct offset to an interface that holds the default and, where
 * needed, a check or conversion functions. The defaults function draws on the same interfaces and
 * constants, so the two cannot drift apart. The validity check walks the same tree on a record in
 * memory, without the file.
 */
#include "settings.h"

#include <cstddef>
#include <cstring>

namespace {

// Shared by the three intervals: the limits come from the row's context, so a row that uses this
// check must supply one. Both ends are allowed: for boot_delay 60 and 600 pass, 59 and 601 fail.
bool int_in_range(const SettingProviderSetting* setting, int value) {
    const auto* range = static_cast<const IntMinMaxValidationContext*>(setting->context);
    return value >= range->min && value <= range->max;
}

const IntMinMaxValidationContext kBootDelayRange = {60, 600};
const IntMinMaxValidationContext kBackgroundRange = {7200, 172800};
const IntMinMaxValidationContext kRetryRange = {300, 3600};

const SettingProviderBoolInterface kEnabled = {nullptr, true};
const SettingProviderStringInterface kServer = {nullptr, TIME_SERVER_ADDRESS_DEFAULT, TIME_SERVER_ADDRESS_SIZE};
const SettingProviderIntInterface kBootDelay = {int_in_range, 300};
const SettingProviderIntInterface kBackground = {int_in_range, 10800};
const SettingProviderIntInterface kRetry = {int_in_range, 600};

// A zone is kept as its city name and read back by lookup, so a zone table update keeps the setting.
bool zone_is_valid(const SettingProviderSetting*, const void* field) {
    const auto* zone = static_cast<const utz_zone_t*>(field);
    utz_zone_t known;
    // Only the name is saved, so the rules must be the ones its lookup gives; a record pairing one
    // zone's name with another's rules would load back as a different zone. The null test comes
    // first because the lookup needs a name.
    return zone->name != nullptr && utz_get_zone_by_name(zone->name, &known) && known.rules == zone->rules;
}

bool zone_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    teko_string_set_str(out, static_cast<const utz_zone_t*>(field)->name);
    return true;
}

bool zone_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    return utz_get_zone_by_name(text, static_cast<utz_zone_t*>(field));
}

void zone_default(void* field) {
    utz_get_zone_by_name(TIME_TIMEZONE_DEFAULT, static_cast<utz_zone_t*>(field));
}

const SettingProviderCustomInterface kZone = {zone_is_valid, zone_serialize, zone_deserialize,
                                              zone_default,  nullptr,        sizeof(utz_zone_t)};

// The position is the enum value, 0 for "24h" and 1 for "12h", so the order must follow
// TimeSettingTimeFormatValue.
const char* const kFormats[] = {"24h", "12h"};
const TimeSettingTimeFormat kFormatDefault = TimeSettingTimeFormat24h;
const SettingProviderEnumInterface kFormat = {kFormats, 2, sizeof(TimeSettingTimeFormat), &kFormatDefault};

const SettingProviderSetting kFields[] = {
    {"is_enabled", &kEnabled, nullptr, offsetof(TimeSettings, is_enabled), SettingProviderSettingTypeBool},
    {"server_address", &kServer, nullptr, offsetof(TimeSettings, server_address), SettingProviderSettingTypeString},
    {"timezone", &kZone, nullptr, offsetof(TimeSettings, timezone), SettingProviderSettingTypeCustom},
    {"boot_delay", &kBootDelay, &kBootDelayRange, offsetof(TimeSettings, boot_delay), SettingProviderSettingTypeInt},
    {"background_sync_interval", &kBackground, &kBackgroundRange, offsetof(TimeSettings, background_sync_interval),
     SettingProviderSettingTypeInt},
    {"retry_sync_interval", &kRetry, &kRetryRange, offsetof(TimeSettings, retry_sync_interval),
     SettingProviderSettingTypeInt},
    {"time_format", &kFormat, nullptr, offsetof(TimeSettings, time_format), SettingProviderSettingTypeEnum},
};
const SettingProviderStructInterface kRoot = {nullptr, kFields, sizeof(kFields) / sizeof(kFields[0])};

} // namespace

extern "C" {

const SettingProviderSetting time_settings_root = {nullptr, &kRoot, nullptr, 0, SettingProviderSettingTypeStruct};

void time_settings_defaults(TimeSettings* settings) {
    // The zeros also end the server address: strncpy below copies at most 63 of the 64 bytes and
    // adds no terminator to a text that fills them.
    std::memset(settings, 0, sizeof(*settings));
    settings->is_enabled = kEnabled.default_value;
    std::strncpy(settings->server_address, TIME_SERVER_ADDRESS_DEFAULT, sizeof(settings->server_address) - 1);
    zone_default(&settings->timezone);
    settings->boot_delay = kBootDelay.default_value;
    settings->background_sync_interval = kBackground.default_value;
    settings->retry_sync_interval = kRetry.default_value;
    settings->time_format = kFormatDefault;
}

bool time_settings_is_valid(const TimeSettings* settings) {
    return setting_provider_internal_validate(&time_settings_root, settings);
}

} // extern "C"
