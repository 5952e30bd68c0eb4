#include "settings.h"

#include <setting_provider/setting_provider.h>

extern "C" {

void time_settings_load(TimeSettings* settings) {
    time_settings_defaults(settings);
    SettingProvider* provider = setting_provider_alloc(TIME_SETTINGS_PATH, TIME_SETTINGS_VERSION, nullptr, 0);
    // The result is not needed: the provider falls back to the defaults field by field.
    setting_provider_load(provider, &time_settings_root, settings);
    setting_provider_free(provider);
}

bool time_settings_save(const TimeSettings* settings) {
    SettingProvider* provider = setting_provider_alloc(TIME_SETTINGS_PATH, TIME_SETTINGS_VERSION, nullptr, 0);
    bool saved = setting_provider_save(provider, &time_settings_root, settings);
    setting_provider_free(provider);
    return saved;
}

} // extern "C"
