#pragma once

// Typed description of a settings structure: a tree of nodes, each naming one field, its JSON member and the
// type-specific record (default, limits, callbacks), and the four actions every type implements.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <cjson/cJSON.h>
#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SettingProviderSettingTypeBool = 0,
    SettingProviderSettingTypeInt = 1,
    SettingProviderSettingTypeFloat = 2,
    SettingProviderSettingTypeString = 3,
    SettingProviderSettingTypeCustom = 4,
    SettingProviderSettingTypeEnum = 5,
    SettingProviderSettingTypeUnion = 6,
    SettingProviderSettingTypeStruct = 7,
    SettingProviderSettingTypeRaw = 8,
    SettingProviderSettingTypesCount = 9,
} SettingProviderSettingType;

/** One node. `name` may be null only for Struct and Union nodes, whose members then live in the parent object. */
typedef struct SettingProviderSetting {
    const char* name;
    const void* interface;
    const void* context;
    size_t field_offset; /**< relative to the value the parent node works on */
    SettingProviderSettingType type;
} SettingProviderSetting;

typedef enum {
    SettingLoadResultOk = 0, /**< loaded as stored */
    SettingLoadResultFallback = 1, /**< loaded, an inner node was replaced by its default (JSON already fixed) */
    SettingLoadResultFailure = 2, /**< not loadable */
} SettingLoadResult;

typedef struct {
    bool (*default_value_callback)(void);
    bool default_value;
} SettingProviderBoolInterface;

typedef struct {
    bool (*is_valid_callback)(const SettingProviderSetting* setting, int value);
    int default_value;
} SettingProviderIntInterface;

typedef struct {
    bool (*is_valid_callback)(const SettingProviderSetting* setting, float value);
    float default_value;
} SettingProviderFloatInterface;

/** The field is a char array of `max_size` bytes. */
typedef struct {
    bool (*is_valid_callback)(const SettingProviderSetting* setting, const char* value);
    const char* default_value;
    size_t max_size;
} SettingProviderStringInterface;

/** Exactly one of `default_value` and `default_value_callback` is set; `default_value_size` is the field size. */
typedef struct {
    bool (*is_valid_callback)(const SettingProviderSetting* setting, const void* field);
    bool (*serialize_callback)(const SettingProviderSetting* setting, const void* field, TekoString* out);
    bool (*deserialize_callback)(const SettingProviderSetting* setting, const char* text, void* field);
    void (*default_value_callback)(void* field);
    const void* default_value;
    size_t default_value_size;
} SettingProviderCustomInterface;

/** An integer field of `type_size` bytes (1 to 4) stored as the string at its index in `string_map`. */
typedef struct {
    const char* const* string_map;
    int string_map_length;
    size_t type_size;
    const void* default_value;
} SettingProviderEnumInterface;

/** `inner_settings` holds one node per value of the Enum node `tag_setting`. */
typedef struct {
    const SettingProviderSetting* tag_setting;
    const SettingProviderSetting* inner_settings;
} SettingProviderUnionInterface;

typedef struct {
    bool (*is_valid_callback)(const SettingProviderSetting* setting, const void* value);
    const SettingProviderSetting* inner_settings;
    size_t inner_settings_count;
} SettingProviderStructInterface;

typedef struct {
    bool (*is_valid_callback)(const SettingProviderSetting* setting, const void* field);
    bool (*serialize_callback)(const SettingProviderSetting* setting, const void* field, cJSON* object);
    bool (*deserialize_callback)(const SettingProviderSetting* setting, const cJSON* item, void* field);
    const void* default_value;
    size_t default_value_size;
} SettingProviderRawInterface;

typedef struct {
    bool (*validate)(const SettingProviderSetting* setting, const void* field);
    bool (*save)(cJSON* object, const SettingProviderSetting* setting, const void* field);
    SettingLoadResult (*load)(cJSON* object, const SettingProviderSetting* setting, void* field);
    void (*reset)(cJSON* object, const SettingProviderSetting* setting, void* field);
} SettingTypeActions;

extern const SettingTypeActions setting_type_actions[SettingProviderSettingTypesCount];

/** Dispatch on the node's type with the field at `value` + the node's offset. */
bool setting_provider_internal_validate(const SettingProviderSetting* setting, const void* value);
bool setting_provider_internal_save(cJSON* object, const SettingProviderSetting* setting, const void* value);
/** True when something had to be repaired; a failed field is reset to its default in JSON and in the value. */
bool setting_provider_internal_load(cJSON* object, const SettingProviderSetting* setting, void* value);
/** A null value writes the defaults into JSON only. */
void setting_provider_internal_reset(cJSON* object, const SettingProviderSetting* setting, void* value);

#ifdef __cplusplus
}
#endif
