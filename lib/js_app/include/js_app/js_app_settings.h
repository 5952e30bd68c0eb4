#pragma once

// The settings schema "appmeta/settings.json" of an app package: a tree of typed fields with defaults and
// limits, from which the device builds its set-up screens and the settings storage its values file.

#include <js_app/js_app_setting_types.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JS_APP_SETTINGS_FORMAT_VERSION 1
#define JS_APP_SETTINGS_STRING_MAX_LENGTH 255u
#define JS_APP_SETTINGS_STRING_DEFAULT_MAX_LENGTH 64u
#define JS_APP_SETTINGS_ENUM_MAX_OPTIONS 32u
/** Levels below the root at which a group may still hold fields. */
#define JS_APP_SETTINGS_MAX_GROUP_LEVEL 3u

typedef enum {
    JsAppSettingsNodeTypeBool = 0,
    JsAppSettingsNodeTypeInt = 1,
    JsAppSettingsNodeTypeString = 2,
    JsAppSettingsNodeTypeEnum = 3,
    JsAppSettingsNodeTypeColor = 4,
    JsAppSettingsNodeTypeTime = 5,
    JsAppSettingsNodeTypeGeo = 6,
    JsAppSettingsNodeTypeGroup = 7,
} JsAppSettingsNodeType;

typedef struct {
    char* value;
    char* label;
} JsAppSettingsEnumOption;

typedef struct JsAppSettingsNode JsAppSettingsNode;

struct JsAppSettingsNode {
    char* id;
    char* label;
    char* description; /**< null when absent */
    JsAppSettingsNodeType type;
    union {
        struct {
            bool default_value;
        } boolean;
        struct {
            int32_t default_value;
            int32_t min_value;
            int32_t max_value;
            uint32_t value_step;
        } integer;
        struct {
            char* default_value;
            uint32_t min_length;
            uint32_t max_length;
            bool is_sensitive;
        } string;
        struct {
            int32_t default_index;
            JsAppSettingsEnumOption* options;
            size_t options_count;
        } enumeration;
        struct {
            Color default_value;
        } color;
        struct {
            JsAppSettingsTimeValue default_value;
        } time;
        struct {
            JsAppSettingsGeoValue default_value;
        } geo;
        struct {
            JsAppSettingsNode* nodes;
            size_t nodes_count;
        } group;
    } data;
};

typedef struct {
    int32_t version; /**< the version the values file is written under */
    JsAppSettingsNode* nodes; /**< the root's fields in document order */
    size_t nodes_count;
} JsAppSettings;

/** A new schema from `length` bytes of JSON text (no terminator needed), or null with the reason logged. */
JsAppSettings* js_app_settings_parse(const char* text, size_t length);
void js_app_settings_free(JsAppSettings* settings);

/** The rule of the node's type for a value of that type (bool, int32_t, a NUL-terminated text, an int32_t option
 * index, Color, JsAppSettingsTimeValue, JsAppSettingsGeoValue; a group is always valid). */
bool js_app_settings_validate_value(const JsAppSettingsNode* node, const void* value);

/** Bytes of the node's slot in a values buffer (a group's holds its fields, each from a multiple of 8). */
size_t js_app_settings_node_value_size(const JsAppSettingsNode* node);

#ifdef __cplusplus
}
#endif
