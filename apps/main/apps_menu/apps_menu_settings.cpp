#include "apps_menu_i.h"

#include <apps_menu_control.h>

#include <setting_provider/setting_provider.h>

#include <core/check.h>
#include <core/record.h>

#include <cstring>

namespace {

const SettingProviderStringInterface kActiveApplication = {nullptr, "", APPS_MENU_APP_ID_SIZE};
const SettingProviderSetting kFields[] = {
    {"active_application", &kActiveApplication, nullptr, offsetof(AppsMenuSettings, active_application),
     SettingProviderSettingTypeString},
};
const SettingProviderStructInterface kRootInterface = {nullptr, kFields, 1};
const SettingProviderSetting kRoot = {nullptr, &kRootInterface, nullptr, 0, SettingProviderSettingTypeStruct};
// Version 1 had the same layout.
const SettingProviderSetting& kRootV1 = kRoot;

// Only the timer app's old id is carried over; any other remembered id (an app of the old platform) resets the
// file to nothing remembered.
bool migrate_to_v2(SettingProvider* provider) {
    AppsMenuSettingsV1 old = {};
    if(!setting_provider_load(provider, &kRootV1, &old)) return false;
    if(strcmp(old.active_application, "clock") != 0) return false;
    AppsMenuSettings settings = {};
    strncpy(settings.active_application, "app.vorn.clock", APPS_MENU_APP_ID_SIZE - 1);
    return setting_provider_save(provider, &kRoot, &settings);
}

const SettingProviderMigration kMigrations[] = {{2, migrate_to_v2}};

SettingProvider* provider_alloc() {
    return setting_provider_alloc(APPS_MENU_SETTINGS_PATH, APPS_MENU_SETTINGS_VERSION, kMigrations, 1);
}

} // namespace

void apps_menu_settings_load(AppsMenuSettings* settings) {
    *settings = {};
    SettingProvider* provider = provider_alloc();
    setting_provider_load(provider, &kRoot, settings);
    setting_provider_free(provider);
    settings->active_application[APPS_MENU_APP_ID_SIZE - 1] = '\0';
}

bool apps_menu_settings_save(const AppsMenuSettings* settings) {
    SettingProvider* provider = provider_alloc();
    const bool saved = setting_provider_save(provider, &kRoot, settings);
    setting_provider_free(provider);
    return saved;
}

AppsMenuMode apps_menu_take_mode(void) {
    auto* control = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
    const uint32_t taken = teko_event_flag_wait(control->flags, APPS_MENU_CONTROL_FLAG_FORGET, TekoFlagWaitAny, 0);
    teko_record_close(RECORD_APPS_MENU_CONTROL);
    if(taken == TekoFlagErrorResource) return AppsMenuModeResume;
    teko_check(!(taken & TekoFlagError), "apps menu control flag");
    return AppsMenuModeShowMenu;
}

bool apps_menu_is_resumable(void) {
    auto* control = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
    const bool resumable = teko_event_flag_get(control->flags) & APPS_MENU_CONTROL_FLAG_RESUMABLE;
    teko_record_close(RECORD_APPS_MENU_CONTROL);
    return resumable;
}

void apps_menu_mark_resumable(void) {
    auto* control = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
    teko_event_flag_set(control->flags, APPS_MENU_CONTROL_FLAG_RESUMABLE);
    teko_record_close(RECORD_APPS_MENU_CONTROL);
}
