/*
 * Helpers with which the type actions edit cJSON objects and access enum fields of varying width.
 * The setters update an existing item of the right type in place and otherwise swap in a new one
 * through replace_member.
 */
#include "type_common.h"

#include <cstring>

namespace setting_types {

cJSON* member(cJSON* object, const char* name) {
    return cJSON_GetObjectItemCaseSensitive(object, name);
}

void set_bool(cJSON* object, const char* name, bool value) {
    cJSON* item = member(object, name);
    if(cJSON_IsBool(item)) {
        // Only the low byte holds the JSON type; the flags above it, such as the one for a
        // constant key, must survive.
        item->type = (item->type & ~0xFF) | (value ? cJSON_True : cJSON_False);
        return;
    }
    replace_member(object, name, cJSON_CreateBool(value));
}

void set_number(cJSON* object, const char* name, double value) {
    cJSON* item = member(object, name);
    if(cJSON_IsNumber(item)) {
        cJSON_SetNumberHelper(item, value);
        return;
    }
    replace_member(object, name, cJSON_CreateNumber(value));
}

void set_string(cJSON* object, const char* name, const char* value) {
    cJSON* item = member(object, name);
    // Items that do not own their text are replaced, not edited, as is an item whose update fails.
    if(cJSON_IsString(item) && !(item->type & cJSON_IsReference) && cJSON_SetValuestring(item, value)) return;
    replace_member(object, name, cJSON_CreateString(value));
}

void replace_member(cJSON* object, const char* name, cJSON* item) {
    teko_check(item);
    // The old member goes first: lookups return the first match, so it would hide the new item
    // appended at the end.
    cJSON_DeleteItemFromObjectCaseSensitive(object, name);
    cJSON_AddItemToObject(object, name, item);
}

void place_object(cJSON* parent, const char* name, cJSON* object) {
    if(name) {
        replace_member(parent, name, object);
        return;
    }
    while(cJSON* child = object->child) {
        // Detaching comes before adding because an item can be linked into only one list; it also
        // moves object->child on, which ends the loop.
        cJSON_DetachItemViaPointer(object, child);
        cJSON_DeleteItemFromObjectCaseSensitive(parent, child->string);
        cJSON_AddItemToObject(parent, child->string, child);
    }
    cJSON_Delete(object);
}

cJSON* fresh_container(cJSON* parent, const char* name) {
    if(!name) return parent;
    cJSON* object = cJSON_CreateObject();
    replace_member(parent, name, object);
    return object;
}

void enum_check(const SettingProviderSetting* setting) {
    teko_check(setting->type == SettingProviderSettingTypeEnum);
    const auto* iface = interface_of<SettingProviderEnumInterface>(setting);
    teko_check(iface->type_size >= 1 && iface->type_size <= 4);
    teko_check(iface->string_map && iface->string_map_length >= 1);
    for(int i = 0; i < iface->string_map_length; i++) teko_check(iface->string_map[i]);
}

int32_t enum_read(const SettingProviderEnumInterface* iface, const void* field) {
    int32_t value = 0;
    // Copies only the field's own bytes over a zeroed value, so narrow fields are not
    // sign-extended: on a little-endian target a one-byte 0xFF reads as 255, not -1.
    std::memcpy(&value, field, iface->type_size);
    return value;
}

void enum_write(const SettingProviderEnumInterface* iface, void* field, int32_t value) {
    std::memcpy(field, &value, iface->type_size);
}

} // namespace setting_types
