/*
 * Stores a setting as a JSON string whose text is produced and parsed by callbacks in the
 * setting's interface. The functions are reached through the action table at the end, and each
 * goes through checked first, so both conversion callbacks are known to be set before use. save
 * and reset turn a value into text and put it in the object, while load goes the other way.
 */
#include "type_common.h"

#include <cstring>
#include <vector>

using namespace setting_types;

namespace {

const SettingProviderCustomInterface* checked(const SettingProviderSetting* setting) {
    const auto* iface = interface_of<SettingProviderCustomInterface>(setting);
    teko_check(iface->serialize_callback && iface->deserialize_callback);
    return iface;
}

// is_valid_callback is optional; without one, a value counts as valid.
bool validate(const SettingProviderSetting* setting, const void* field) {
    const auto* iface = checked(setting);
    return !iface->is_valid_callback || iface->is_valid_callback(setting, field);
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    const auto* iface = checked(setting);
    TekoString* text = teko_string_alloc();
    // The && keeps serialize_callback from being handed a value that validate refused.
    bool ok = validate(setting, field) && iface->serialize_callback(setting, field, text);
    if(ok) {
        set_string(object, setting->name, teko_string_get_cstr(text));
    } else {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" custom value save attempt.", name_of(setting));
    }
    // text owns the characters passed to set_string, so it is freed after that call, and on the
    // refused path too.
    teko_string_free(text);
    return ok;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    const auto* iface = checked(setting);
    cJSON* item = member(object, setting->name);
    if(!cJSON_IsString(item) || !item->valuestring) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as custom.", name_of(setting));
        return SettingLoadResultFailure;
    }
    if(!iface->deserialize_callback(setting, item->valuestring, field)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" custom value.", name_of(setting));
        return SettingLoadResultFailure;
    }
    return SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    const auto* iface = checked(setting);
    teko_check(iface->default_value_size > 0);
    // Comparing the two null tests acts as an exclusive or: both set gives true != true, both null
    // gives false != false, and either way the check fails.
    teko_check((iface->default_value != nullptr) != (iface->default_value_callback != nullptr),
               "Exactly one of `default_value` or `default_value_callback` must be non-NULL in "
               "`SettingProviderCustomInterface`.");
    // The default is built here and not in field, because field may be null while the JSON still
    // has to be written. default_value_callback must fill no more than default_value_size bytes.
    std::vector<uint8_t> scratch(iface->default_value_size);
    if(iface->default_value) {
        std::memcpy(scratch.data(), iface->default_value, scratch.size());
    } else {
        iface->default_value_callback(scratch.data());
    }
    TekoString* text = teko_string_alloc();
    teko_check(iface->serialize_callback(setting, scratch.data(), text));
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" custom: \"%s\"...", name_of(setting),
               teko_string_get_cstr(text));
    set_string(object, setting->name, teko_string_get_cstr(text));
    teko_string_free(text);
    if(field) std::memcpy(field, scratch.data(), scratch.size());
}

} // namespace

extern "C" const SettingTypeActions setting_type_custom_actions = {validate, save, load, reset};
