/*
 * Implements the four actions for a bool field stored as a JSON true or false. Load never converts
 * other JSON types; it reports failure and leaves it to the dispatcher to call reset, which writes
 * the default to both sides.
 */
#include "type_common.h"

using namespace setting_types;

namespace {

bool validate(const SettingProviderSetting*, const void*) {
    return true;
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    set_bool(object, setting->name, *static_cast<const bool*>(field));
    return true;
}

// A stored 1 or "true" counts as a failure, as does a missing member, and the field is then left
// unchanged.
SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    cJSON* item = member(object, setting->name);
    if(!cJSON_IsBool(item)) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as bool.", name_of(setting));
        return SettingLoadResultFailure;
    }
    *static_cast<bool*>(field) = cJSON_IsTrue(item);
    return SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    const auto* iface = interface_of<SettingProviderBoolInterface>(setting);
    // Evaluated once, so the JSON and the field get the same default even if the callback's answer
    // can change.
    bool value = iface->default_value_callback ? iface->default_value_callback() : iface->default_value;
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" bool: \"%s\"...", name_of(setting), value ? "true" : "false");
    set_bool(object, setting->name, value);
    if(field) *static_cast<bool*>(field) = value;
}

} // namespace

extern "C" const SettingTypeActions setting_type_bool_actions = {validate, save, load, reset};
