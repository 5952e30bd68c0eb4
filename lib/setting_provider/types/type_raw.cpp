/*
 * Stores a setting as a JSON node whose content is left to callbacks in the setting's interface.
 * On the way out, save and reset create an empty object, let serialize_callback fill it and hand
 * it to replace_member; on the way in, load gives the found node to deserialize_callback.
 */
#include "type_common.h"

#include <cstring>

using namespace setting_types;

namespace {

const SettingProviderRawInterface* checked(const SettingProviderSetting* setting) {
    const auto* iface = interface_of<SettingProviderRawInterface>(setting);
    teko_check(iface->serialize_callback && iface->deserialize_callback);
    return iface;
}

bool validate(const SettingProviderSetting* setting, const void* field) {
    const auto* iface = checked(setting);
    return !iface->is_valid_callback || iface->is_valid_callback(setting, field);
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    const auto* iface = checked(setting);
    cJSON* item = cJSON_CreateObject();
    // validate runs first, so serialize_callback is not called for a refused value. item is not
    // yet part of object here, which is why the failure path has to delete it.
    if(!validate(setting, field) || !iface->serialize_callback(setting, field, item)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" raw value save attempt.", name_of(setting));
        cJSON_Delete(item);
        return false;
    }
    replace_member(object, setting->name, item);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    const auto* iface = checked(setting);
    cJSON* item = member(object, setting->name);
    // Only presence is tested. The node may be of any JSON type, so deserialize_callback must
    // check the type itself and return false for one it can't use.
    if(!item) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as raw.", name_of(setting));
        return SettingLoadResultFailure;
    }
    if(!iface->deserialize_callback(setting, item, field)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" raw value.", name_of(setting));
        return SettingLoadResultFailure;
    }
    return SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    const auto* iface = checked(setting);
    teko_check(iface->default_value && iface->default_value_size > 0);
    cJSON* item = cJSON_CreateObject();
    teko_check(iface->serialize_callback(setting, iface->default_value, item));
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" raw...", name_of(setting));
    replace_member(object, setting->name, item);
    // The default is copied as plain bytes: field needs room for default_value_size of them, and
    // pointers inside the value end up shared with the default.
    if(field) std::memcpy(field, iface->default_value, iface->default_value_size);
}

} // namespace

extern "C" const SettingTypeActions setting_type_raw_actions = {validate, save, load, reset};
