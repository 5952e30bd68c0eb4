/*
 * Routes validate, save, load and reset of a settings node to the actions of its type. Each entry
 * point checks the node, adds its offset to the parent's value and calls through the table indexed
 * by type. Load also turns a failed field into its default by calling reset, so its callers only
 * learn whether something was repaired.
 */
#include "type_common.h"

#include <type_traits>

extern "C" {
extern const SettingTypeActions setting_type_bool_actions;
extern const SettingTypeActions setting_type_int_actions;
extern const SettingTypeActions setting_type_float_actions;
extern const SettingTypeActions setting_type_string_actions;
extern const SettingTypeActions setting_type_custom_actions;
extern const SettingTypeActions setting_type_enum_actions;
extern const SettingTypeActions setting_type_union_actions;
extern const SettingTypeActions setting_type_struct_actions;
extern const SettingTypeActions setting_type_raw_actions;
}

// The rows must follow the order of SettingProviderSettingType, as the type value is the index.
// They are copied from objects defined in other source files, so the table must not be used from
// static constructors that may run before it is filled.
const SettingTypeActions setting_type_actions[SettingProviderSettingTypesCount] = {
    setting_type_bool_actions,   setting_type_int_actions,    setting_type_float_actions,
    setting_type_string_actions, setting_type_custom_actions, setting_type_enum_actions,
    setting_type_union_actions,  setting_type_struct_actions, setting_type_raw_actions,
};

namespace {

void check_node(const SettingProviderSetting* setting) {
    teko_check(setting);
    teko_check(setting->interface);
    // The unsigned cast lets one comparison reject negative values too, before the type is used as
    // an index.
    teko_check(unsigned(setting->type) < SettingProviderSettingTypesCount);
    teko_check(setting->name || setting->type == SettingProviderSettingTypeStruct ||
               setting->type == SettingProviderSettingTypeUnion);
}

template <typename T> T* field_of(T* value, const SettingProviderSetting* setting) {
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    // Null stays null instead of becoming a small bogus address, which lets reset tell that there
    // is no field to write. Offsets add up by level: a node at 8 with a child at 4 places the
    // child at byte 12.
    return value ? static_cast<T*>(static_cast<Byte*>(value) + setting->field_offset) : nullptr;
}

} // namespace

bool setting_provider_internal_validate(const SettingProviderSetting* setting, const void* value) {
    check_node(setting);
    teko_check(value);
    return setting_type_actions[setting->type].validate(setting, field_of(value, setting));
}

bool setting_provider_internal_save(cJSON* object, const SettingProviderSetting* setting, const void* value) {
    check_node(setting);
    teko_check(object && value);
    return setting_type_actions[setting->type].save(object, setting, field_of(value, setting));
}

bool setting_provider_internal_load(cJSON* object, const SettingProviderSetting* setting, void* value) {
    check_node(setting);
    teko_check(object && value);
    switch(setting_type_actions[setting->type].load(object, setting, field_of(value, setting))) {
    case SettingLoadResultOk:
        return false;
    case SettingLoadResultFallback:
        return true;
    case SettingLoadResultFailure:
        // Reset gets `value`, not the field address, because it adds the node's offset itself.
        setting_provider_internal_reset(object, setting, value);
        return true;
    }
    // Reached only if an action returns a number outside the enum.
    teko_crash("Invalid setting load result");
}

void setting_provider_internal_reset(cJSON* object, const SettingProviderSetting* setting, void* value) {
    check_node(setting);
    teko_check(object);
    setting_type_actions[setting->type].reset(object, setting, field_of(value, setting));
}
