/*
 * Keeps a text setting held in a fixed-size character field as a JSON string. Every path goes
 * through valid, which limits the length by max_size before the optional callback sees the text;
 * the copies into field in load and reset rely on that limit.
 */
#include "type_common.h"

#include <cstring>

using namespace setting_types;

namespace {

// max_size counts the terminator: with 8, a text of 7 characters passes and one of 8 is refused. A
// max_size of 0 refuses even the empty text.
bool valid(const SettingProviderSetting* setting, const char* value) {
    const auto* iface = interface_of<SettingProviderStringInterface>(setting);
    // Bounded: the field may hold no terminator at all.
    if(strnlen(value, iface->max_size) >= iface->max_size) return false;
    return !iface->is_valid_callback || iface->is_valid_callback(setting, value);
}

bool validate(const SettingProviderSetting* setting, const void* field) {
    return valid(setting, static_cast<const char*>(field));
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* field) {
    const char* value = static_cast<const char*>(field);
    if(!valid(setting, value)) {
        const size_t max = interface_of<SettingProviderStringInterface>(setting)->max_size;
        // The precision stops the log at max_size characters, since a value may have been refused
        // for lacking a terminator.
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" string save attempt with value: \"%.*s\".", name_of(setting),
                   int(strnlen(value, max)), value);
        return false;
    }
    set_string(object, setting->name, value);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* field) {
    cJSON* item = member(object, setting->name);
    if(!cJSON_IsString(item) || !item->valuestring) {
        TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as string.", name_of(setting));
        return SettingLoadResultFailure;
    }
    if(!valid(setting, item->valuestring)) {
        TEKO_LOG_W(SETTING_TAG, "Invalid \"%s\" string value: \"%s\".", name_of(setting), item->valuestring);
        return SettingLoadResultFailure;
    }
    // valid has shown the length to be below max_size, so text and terminator fit a field of
    // max_size bytes. Bytes after the terminator keep their old content.
    std::memcpy(field, item->valuestring, std::strlen(item->valuestring) + 1);
    return SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* field) {
    const char* value = interface_of<SettingProviderStringInterface>(setting)->default_value;
    // The null test comes first because valid reads the text.
    teko_check(value && valid(setting, value));
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" string: \"%s\"...", name_of(setting), value);
    set_string(object, setting->name, value);
    if(field) std::memcpy(field, value, std::strlen(value) + 1);
}

} // namespace

extern "C" const SettingTypeActions setting_type_string_actions = {validate, save, load, reset};
