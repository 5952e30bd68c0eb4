/*
 * Stores an enum setting in JSON as the name found at its index in string_map, and searches for
 * that name on load to get the index back. Since the text is what is kept, reordering string_map
 * leaves saved data readable, but renaming an entry makes its old text fail to load. The field is
 * accessed through enum_read and enum_write, after enum_check.
 */
#include "type_common.h"

#include <cstring>

using namespace setting_types;

namespace {

// With 3 names, 0 to 2 pass while -1 and 3 are refused. Indexing string_map by a field or default
// value depends on this test having run first.
bool in_range(const SettingProviderEnumInterface* iface, int32_t value) {
    return value >= 0 && value < iface->string_map_length;
}

bool validate(const SettingProviderSetting* setting, const void* field) {
    enum_check(setting);
    const auto* iface = interface_of<SettingProviderEnumInterface>(setting);
    return in_range(iface, enum_read(iface, field));
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    enum_check(setting);
    const auto* iface = interface_of<SettingProviderEnumInterface>(setting);
    int32_t value = enum_read(iface, field);
    if(!in_range(iface, value)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" enum save attempt with value: \"%d\".", name_of(setting), int(value));
        return false;
    }
    set_string(object, setting->name, iface->string_map[value]);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    enum_check(setting);
    const auto* iface = interface_of<SettingProviderEnumInterface>(setting);
    cJSON* item = member(object, setting->name);
    if(!cJSON_IsString(item) || !item->valuestring) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as enum.", name_of(setting));
        return SettingLoadResultFailure;
    }
    // The match is exact and case-sensitive: with "off", "on", "auto", the text "auto" is written
    // as 2 and "Auto" matches nothing. If a name occurs twice, the lower index wins.
    for(int32_t i = 0; i < iface->string_map_length; i++) {
        if(std::strcmp(iface->string_map[i], item->valuestring) == 0) {
            enum_write(iface, field, i);
            return SettingLoadResultOk;
        }
    }
    TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" enum value: \"%s\".", name_of(setting), item->valuestring);
    return SettingLoadResultFailure;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    enum_check(setting);
    const auto* iface = interface_of<SettingProviderEnumInterface>(setting);
    teko_check(iface->default_value);
    // default_value is a pointer, read through iface in the same way as a field.
    int32_t value = enum_read(iface, iface->default_value);
    teko_check(in_range(iface, value));
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" enum: \"%s\"...", name_of(setting), iface->string_map[value]);
    set_string(object, setting->name, iface->string_map[value]);
    if(field) enum_write(iface, field, value);
}

} // namespace

extern "C" const SettingTypeActions setting_type_enum_actions = {validate, save, load, reset};
