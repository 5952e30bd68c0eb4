/*
 * Keeps an int setting as a JSON number. As the path is the same in each direction, convert, judge
 * with valid, then store, a refused value changes neither the JSON object nor the field. A default
 * that valid refuses trips teko_check in reset instead of being reported to the caller.
 */
#include "type_common.h"

using namespace setting_types;

namespace {

// The callback is optional and is the place for range limits; without it any int passes.
bool valid(const SettingProviderSetting* setting, int value) {
    const auto* iface = interface_of<SettingProviderIntInterface>(setting);
    return !iface->is_valid_callback || iface->is_valid_callback(setting, value);
}

bool validate(const SettingProviderSetting* setting, const void* field) {
    return valid(setting, *static_cast<const int*>(field));
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    int value = *static_cast<const int*>(field);
    if(!valid(setting, value)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" int save attempt with value: \"%d\".", name_of(setting), value);
        return false;
    }
    set_number(object, setting->name, value);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    cJSON* item = member(object, setting->name);
    if(!cJSON_IsNumber(item)) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as int.", name_of(setting));
        return SettingLoadResultFailure;
    }
    // valueint is cJSON's int form of the number: the fraction is dropped and values beyond the
    // int range are clamped, so 3.7 arrives as 3 and 1e12 as INT_MAX. valid sees the converted
    // value, not the number in the JSON.
    int value = item->valueint;
    if(!valid(setting, value)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" int value: \"%d\".", name_of(setting), value);
        return SettingLoadResultFailure;
    }
    *static_cast<int*>(field) = value;
    return SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    int value = interface_of<SettingProviderIntInterface>(setting)->default_value;
    teko_check(valid(setting, value));
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" int: \"%d\"...", name_of(setting), value);
    set_number(object, setting->name, value);
    // The JSON entry is written either way; field may be null when no value in memory is to be
    // filled.
    if(field) *static_cast<int*>(field) = value;
}

} // namespace

extern "C" const SettingTypeActions setting_type_int_actions = {validate, save, load, reset};
