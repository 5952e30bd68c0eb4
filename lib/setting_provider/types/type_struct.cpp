/*
 * Handles a setting made of inner settings by running the matching setting_provider_internal call
 * on each of them with the same value pointer. In JSON the members are gathered in one object:
 * save builds it apart and places it when complete, while load and reset work on the container
 * directly. An optional callback judges the struct as a whole, for rules that span several
 * members.
 */
#include "type_common.h"

using namespace setting_types;

namespace {

const SettingProviderStructInterface* checked(const SettingProviderSetting* setting) {
    const auto* iface = interface_of<SettingProviderStructInterface>(setting);
    // A struct without members is allowed, and only then may inner_settings be null.
    teko_check(iface->inner_settings || iface->inner_settings_count == 0);
    return iface;
}

bool validate(const SettingProviderSetting* setting, const void* value) {
    const auto* iface = checked(setting);
    for(size_t i = 0; i < iface->inner_settings_count; i++) {
        if(!setting_provider_internal_validate(&iface->inner_settings[i], value)) return false;
    }
    return !iface->is_valid_callback || iface->is_valid_callback(setting, value);
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* value) {
    const auto* iface = checked(setting);
    if(iface->is_valid_callback && !iface->is_valid_callback(setting, value)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" struct save attempt.", name_of(setting));
        return false;
    }
    cJSON* built = cJSON_CreateObject();
    for(size_t i = 0; i < iface->inner_settings_count; i++) {
        // One refused member drops the whole object built so far, so the stored JSON never
        // receives a half-saved struct.
        if(!setting_provider_internal_save(built, &iface->inner_settings[i], value)) {
            cJSON_Delete(built);
            return false;
        }
    }
    place_object(object, setting->name, built);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* value) {
    const auto* iface = checked(setting);
    // A struct without a name has no object of its own: its members are looked up directly in the
    // parent.
    cJSON* own = object;
    if(setting->name) {
        own = member(object, setting->name);
        if(!cJSON_IsObject(own)) {
            TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as struct.", name_of(setting));
            return SettingLoadResultFailure;
        }
    }
    bool changed = false;
    for(size_t i = 0; i < iface->inner_settings_count; i++) {
        // |= has no short circuit, so the remaining members are still loaded after one has
        // reported true. A single true is enough to turn the result into Fallback.
        changed |= setting_provider_internal_load(own, &iface->inner_settings[i], value);
    }
    // This check needs the loaded members in place, so it runs last; on Failure here, value may
    // already have been changed by the inner loads.
    if(iface->is_valid_callback && !iface->is_valid_callback(setting, value)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" struct value.", name_of(setting));
        return SettingLoadResultFailure;
    }
    return changed ? SettingLoadResultFallback : SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* value) {
    const auto* iface = checked(setting);
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" struct...", name_of(setting));
    cJSON* own = fresh_container(object, setting->name);
    for(size_t i = 0; i < iface->inner_settings_count; i++) {
        setting_provider_internal_reset(own, &iface->inner_settings[i], value);
    }
}

} // namespace

extern "C" const SettingTypeActions setting_type_struct_actions = {validate, save, load, reset};
