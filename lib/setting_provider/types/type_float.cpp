/*
 * Keeps a float setting as a JSON number. The functions in the action table all judge a value
 * through valid before it is stored or accepted, so a refused value reaches neither the JSON
 * object nor the field. field must point to a real float, because it is read and written directly
 * as one.
 */
#include "type_common.h"

using namespace setting_types;

namespace {

// Without a callback any float passes, since no range is checked here.
bool valid(const SettingProviderSetting* setting, float value) {
    const auto* iface = interface_of<SettingProviderFloatInterface>(setting);
    return !iface->is_valid_callback || iface->is_valid_callback(setting, value);
}

bool validate(const SettingProviderSetting* setting, const void* field) {
    return valid(setting, *static_cast<const float*>(field));
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    float value = *static_cast<const float*>(field);
    if(!valid(setting, value)) {
        // The log rounds to two decimals, so a refused 0.004 shows as 0.00; the callback saw the
        // unrounded value.
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" float save attempt with value: \"%.2f\".", name_of(setting),
                   double(value));
        return false;
    }
    set_number(object, setting->name, value);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    cJSON* item = member(object, setting->name);
    if(!cJSON_IsNumber(item)) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as float.", name_of(setting));
        return SettingLoadResultFailure;
    }
    // cJSON holds numbers as double. Narrowing before the check lets the callback judge exactly
    // what field would receive: 0.1 becomes the nearest float, about 0.100000001.
    float value = float(item->valuedouble);
    if(!valid(setting, value)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" float value: \"%.2f\".", name_of(setting), double(value));
        return SettingLoadResultFailure;
    }
    *static_cast<float*>(field) = value;
    return SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    float value = interface_of<SettingProviderFloatInterface>(setting)->default_value;
    teko_check(valid(setting, value));
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" float: \"%.2f\"...", name_of(setting), double(value));
    set_number(object, setting->name, value);
    // A null field means that only the JSON gets the default.
    if(field) *static_cast<float*>(field) = value;
}

} // namespace

extern "C" const SettingTypeActions setting_type_float_actions = {validate, save, load, reset};
