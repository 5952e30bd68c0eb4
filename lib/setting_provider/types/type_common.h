#pragma once

// Shared pieces of the type actions (C++ only).

#include "setting_provider/types/interface.h"

#include <core/check.h>
#include <core/log.h>

#define SETTING_TAG "SettingProvider"

namespace setting_types {

inline const char* name_of(const SettingProviderSetting* setting) {
    return setting->name ? setting->name : "<anonymous>";
}

template <typename T> const T* interface_of(const SettingProviderSetting* setting) {
    return static_cast<const T*>(setting->interface);
}

// Member of `name` when it has the wanted JSON type, else null; an item of another type is left in place.
cJSON* member(cJSON* object, const char* name);

void set_bool(cJSON* object, const char* name, bool value);
void set_number(cJSON* object, const char* name, double value);
void set_string(cJSON* object, const char* name, const char* value);
// Takes ownership of `item`.
void replace_member(cJSON* object, const char* name, cJSON* item);
// Named: the object becomes the member; unnamed: its members move into `parent`, replacing the same names.
void place_object(cJSON* parent, const char* name, cJSON* object);
// For the reset of named containers: a fresh empty object as the member; unnamed ones work in the parent.
cJSON* fresh_container(cJSON* parent, const char* name);

int32_t enum_read(const SettingProviderEnumInterface* iface, const void* field);
void enum_write(const SettingProviderEnumInterface* iface, void* field, int32_t value);
void enum_check(const SettingProviderSetting* setting);

} // namespace setting_types
