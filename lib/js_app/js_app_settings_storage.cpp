/*
 * Connects the settings schema of an app to a setting provider that is given a settings path named
 * after the app id. js_app_settings_storage_alloc reads the schema, reserves one buffer for all
 * values and builds a tree of provider settings over it; load, save, reset, export and import hand
 * that tree and buffer to the provider. The tree points into the schema, the boxes and the buffer,
 * so these stay in place until js_app_settings_storage_free. A setting's context pairs its schema
 * node with its slot.
 */
#include <js_app/js_app_common.h>
#include <js_app/js_app.h>
#include <js_app/js_app_settings_storage.h>

#include "js_app_storage_i.h"

#include <core/check.h>
#include <core/log.h>
#include <setting_provider/setting_provider.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#define TAG JS_APP_SETTINGS_STORAGE_TAG

namespace {

// One tree setting's own parts: its context, its type's interface and what that interface points to.
struct FieldBox {
    // The setting points to this context and to `iface`, so a box must not move once build has
    // filled it.
    JsAppSettingsStorageSettingContext context;
    // The setting's type tells which member is in use; nothing in the box itself records it.
    union {
        SettingProviderBoolInterface boolean;
        SettingProviderIntInterface integer;
        SettingProviderStringInterface string;
        SettingProviderEnumInterface enumeration;
        SettingProviderCustomInterface custom;
        SettingProviderRawInterface raw;
        SettingProviderStructInterface group;
    } iface;
    // The enum interface takes its default by address, so the value needs a place that lives as
    // long as the box.
    int32_t enum_default;
    std::vector<const char*> enum_names;
    // The child settings of a group; stays null for the other types.
    std::unique_ptr<SettingProviderSetting[]> inner;
};

const JsAppSettingsNode* node_of(const SettingProviderSetting* setting) {
    teko_check(setting && setting->context);
    return static_cast<const JsAppSettingsStorageSettingContext*>(setting->context)->node;
}

// Has to match the rounding that js_app_settings_node_value_size applies inside groups, otherwise
// the slots of a group's children would not fit the size reserved for the group.
size_t round_up8(size_t size) {
    return (size + 7u) & ~size_t(7u);
}

bool int_valid(const SettingProviderSetting* setting, int value) {
    // The validator reads an int32_t through a pointer, so the value is first copied into exactly
    // that type.
    const int32_t number = value;
    return js_app_settings_validate_value(node_of(setting), &number);
}

bool string_valid(const SettingProviderSetting* setting, const char* value) {
    return js_app_settings_validate_value(node_of(setting), value);
}

// Serves the time and geolocation settings, whose values are passed by address and need no
// conversion.
bool field_valid(const SettingProviderSetting* setting, const void* field) {
    return js_app_settings_validate_value(node_of(setting), field);
}

bool color_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    js_app_settings_color_format(*static_cast<const Color*>(field), out);
    return true;
}

bool color_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    return js_app_settings_color_parse(text, static_cast<Color*>(field));
}

bool time_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    const auto* value = static_cast<const JsAppSettingsTimeValue*>(field);
    // Checked before formatting, so an invalid value is reported as a failure and `out` stays
    // untouched.
    if(!js_app_settings_time_is_valid(value)) return false;
    js_app_settings_time_format(value, out);
    return true;
}

bool time_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    return js_app_settings_time_parse(text, static_cast<JsAppSettingsTimeValue*>(field));
}

// The shortest decimal that reads back as the same float, so 52.52 is written as 52.52 and not as the digits of
// its double.
double shortest_decimal(float value) {
    char text[32];
    // For 52.52 six digits are enough: "%.6g" prints "52.52", which strtof turns back into the
    // same float. If eight digits still do not reproduce the float, its exact double value is
    // returned.
    for(int digits = 6; digits < 9; digits++) {
        snprintf(text, sizeof(text), "%.*g", digits, double(value));
        if(std::strtof(text, nullptr) == value) return std::strtod(text, nullptr);
    }
    return double(value);
}

bool geo_serialize(const SettingProviderSetting*, const void* field, cJSON* object) {
    const auto* value = static_cast<const JsAppSettingsGeoValue*>(field);
    if(!js_app_settings_geo_is_valid(value)) return false;
    cJSON_AddStringToObject(object, "mode", js_app_settings_geo_mode_format(value->mode));
    cJSON_AddStringToObject(object, "name", value->name);
    // Coordinates are written in fixed mode only. When they are absent on reading, `coordinate`
    // yields NAN for them.
    if(value->mode == JsAppSettingsGeoModeFixed) {
        cJSON_AddNumberToObject(object, "lat", shortest_decimal(value->latitude));
        cJSON_AddNumberToObject(object, "lon", shortest_decimal(value->longitude));
    }
    return true;
}

float coordinate(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    // An absent key or another type gives NAN and a huge number such as 1e300 gives INFINITY;
    // geo_deserialize passes the result on to the validity check.
    if(!cJSON_IsNumber(item) || std::fabs(item->valuedouble) > 1000.0) {
        // Beyond any valid coordinate: kept out of the float conversion, whose overflow is undefined.
        return cJSON_IsNumber(item) ? INFINITY : NAN;
    }
    return float(item->valuedouble);
}

bool geo_deserialize(const SettingProviderSetting*, const cJSON* item, void* field) {
    if(!cJSON_IsObject(item)) return false;
    const cJSON* mode = cJSON_GetObjectItemCaseSensitive(item, "mode");
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "name");
    // Filled aside and copied to `field` at the end, so refused input leaves the current value
    // alone. The zero fill also clears the rest of the name buffer.
    JsAppSettingsGeoValue value{};
    if(!cJSON_IsString(mode) || !mode->valuestring || !js_app_settings_geo_mode_parse(mode->valuestring, &value.mode))
        return false;
    // The length test must precede the strcpy below, which has no limit of its own.
    if(!cJSON_IsString(name) || !name->valuestring || std::strlen(name->valuestring) > JS_APP_SETTINGS_GEO_NAME_MAX)
        return false;
    std::strcpy(value.name, name->valuestring);
    value.latitude = coordinate(item, "lat");
    value.longitude = coordinate(item, "lon");
    if(!js_app_settings_geo_is_valid(&value)) return false;
    std::memcpy(field, &value, sizeof(value));
    return true;
}

} // namespace

// Must stay at one address after build: `root` points to `root_interface`, and the settings point
// into `boxes` and `values`.
struct JsAppSettingsStorage {
    JsAppSettings* settings;
    SettingProvider* provider;
    SettingProviderSetting root;
    SettingProviderStructInterface root_interface;
    std::unique_ptr<SettingProviderSetting[]> root_fields;
    // Gets its size once, before build, and must not be resized later, because each context keeps
    // a raw pointer into it.
    std::vector<uint8_t> values;
    // A deque because emplace_back leaves references to its elements valid. build holds `box`
    // while a nested call adds more boxes, and a vector could move them.
    std::deque<FieldBox> boxes;

    // The settings of one level over its slot at `base`.
    std::unique_ptr<SettingProviderSetting[]> build(const JsAppSettingsNode* nodes, size_t count, uint8_t* base) {
        std::unique_ptr<SettingProviderSetting[]> settings(new SettingProviderSetting[count]);
        size_t offset = 0;
        for(size_t i = 0; i < count; i++) {
            const JsAppSettingsNode* node = &nodes[i];
            FieldBox& box = boxes.emplace_back();
            // The context stores the address of the slot, while the setting below stores its
            // offset from the start of its level. Both lead to the same byte and have to be kept
            // in step.
            box.context = {node, base + offset};
            SettingProviderSetting& setting = settings[i];
            // Struct is the type of a group, so that case below leaves it alone and the others
            // replace it. The id is not copied and relies on the schema staying alive.
            setting = {node->id, &box.iface, &box.context, offset, SettingProviderSettingTypeStruct};
            switch(node->type) {
            case JsAppSettingsNodeTypeBool:
                setting.type = SettingProviderSettingTypeBool;
                // No validator is needed: js_app_settings_validate_value accepts every boolean,
                // and the same holds for colors further down.
                box.iface.boolean = {nullptr, node->data.boolean.default_value};
                break;
            case JsAppSettingsNodeTypeInt:
                setting.type = SettingProviderSettingTypeInt;
                box.iface.integer = {int_valid, node->data.integer.default_value};
                break;
            case JsAppSettingsNodeTypeString:
                setting.type = SettingProviderSettingTypeString;
                // The size includes the terminator and equals what js_app_settings_node_value_size
                // reports for the slot.
                box.iface.string = {string_valid, node->data.string.default_value, node->data.string.max_length + 1u};
                break;
            case JsAppSettingsNodeTypeEnum:
                setting.type = SettingProviderSettingTypeEnum;
                // The names follow the order of the schema, so an index means the same option here
                // as in the node. data() is taken only after the last push_back, as growth would
                // move the array.
                for(size_t o = 0; o < node->data.enumeration.options_count; o++) {
                    box.enum_names.push_back(node->data.enumeration.options[o].value);
                }
                box.enum_default = node->data.enumeration.default_index;
                box.iface.enumeration = {box.enum_names.data(), int(box.enum_names.size()), sizeof(int32_t),
                                         &box.enum_default};
                break;
            case JsAppSettingsNodeTypeColor:
                setting.type = SettingProviderSettingTypeCustom;
                box.iface.custom = {
                    nullptr,      color_serialize, color_deserialize, nullptr, &node->data.color.default_value,
                    sizeof(Color)};
                break;
            case JsAppSettingsNodeTypeTime:
                setting.type = SettingProviderSettingTypeCustom;
                box.iface.custom = {field_valid,
                                    time_serialize,
                                    time_deserialize,
                                    nullptr,
                                    &node->data.time.default_value,
                                    sizeof(JsAppSettingsTimeValue)};
                break;
            case JsAppSettingsNodeTypeGeo:
                setting.type = SettingProviderSettingTypeRaw;
                box.iface.raw = {field_valid, geo_serialize, geo_deserialize, &node->data.geo.default_value,
                                 sizeof(JsAppSettingsGeoValue)};
                break;
            case JsAppSettingsNodeTypeGroup:
                // The children share the group's slot and their offsets start again at 0. In a
                // group at offset 16, a boolean and an integer get the offsets 0 and 8, which are
                // bytes 16 and 24 of the outer level.
                box.inner = build(node->data.group.nodes, node->data.group.nodes_count, base + offset);
                box.iface.group = {nullptr, box.inner.get(), node->data.group.nodes_count};
                break;
            }
            // Keeps each slot on a multiple of 8 from `base`: after a boolean at 0, the next
            // setting starts at 8.
            offset += round_up8(js_app_settings_node_value_size(node));
        }
        return settings;
    }
};

namespace {

JsAppSettingsStorageStatus read_schema(Storage* storage, const char* path, JsAppSettings** out) {
    using js_app_internal::ReadResult;
    std::vector<char> bytes;
    switch(js_app_internal::read_small_file(storage, path, JS_APP_SETTINGS_SCHEMA_MAX_SIZE, &bytes)) {
    case ReadResult::Ok:
        break;
    // An absent schema has a status of its own and is not logged, unlike the failures below.
    case ReadResult::Missing:
        return JsAppSettingsStorageStatusSchemaMissing;
    case ReadResult::Empty:
        TEKO_LOG_E(TAG, "Schema file %s is empty", path);
        return JsAppSettingsStorageStatusSchemaInvalid;
    case ReadResult::TooBig:
        TEKO_LOG_E(TAG, "Schema file %s is too big", path);
        return JsAppSettingsStorageStatusSchemaInvalid;
    case ReadResult::Directory:
    case ReadResult::OpenFailed:
        TEKO_LOG_E(TAG, "Failed to open schema file %s", path);
        return JsAppSettingsStorageStatusStorageFailure;
    case ReadResult::ReadFailed:
        TEKO_LOG_E(TAG, "Failed to read schema file %s", path);
        return JsAppSettingsStorageStatusStorageFailure;
    }
    *out = js_app_settings_parse(bytes.data(), bytes.size());
    // js_app_settings_parse logs the reason itself, so a null result only has to be turned into a
    // status.
    return *out ? JsAppSettingsStorageStatusOk : JsAppSettingsStorageStatusSchemaInvalid;
}

} // namespace

extern "C" {

JsAppSettingsStorage* js_app_settings_storage_alloc(const char* app_id, JsAppSettingsStorageStatus* status) {
    teko_check(app_id && status);
    js_app_internal::StorageRecord storage;
    // Built before the id is checked, but used for reading only if the check passes. An invalid id
    // is reported like an absent schema.
    TekoString* path = teko_string_alloc_printf(JS_APPS_INSTALL_FOLDER "/%s/" JS_APP_SETTINGS_SCHEMA_PATH, app_id);
    JsAppSettings* settings = nullptr;
    *status = js_app_is_valid_id(app_id) ? read_schema(storage.get(), teko_string_get_cstr(path), &settings)
                                         : JsAppSettingsStorageStatusSchemaMissing;
    // The data folder is created only after the schema has been accepted, so an app without a
    // usable schema does not cause it to be made.
    if(*status == JsAppSettingsStorageStatusOk && !storage_simply_mkpath(storage.get(), JS_APPS_RUNNER_DATA_FOLDER)) {
        TEKO_LOG_W(TAG, "Failed to create data directory: \"%s\".", JS_APPS_RUNNER_DATA_FOLDER);
        *status = JsAppSettingsStorageStatusStorageFailure;
    }
    if(*status != JsAppSettingsStorageStatusOk) {
        // `settings` is null if the schema failed and a full tree if only the folder did; the call
        // accepts both.
        js_app_settings_free(settings);
        teko_string_free(path);
        return nullptr;
    }
    auto* result = new JsAppSettingsStorage{};
    result->settings = settings;
    // The same sum that `offset` reaches in build, so the last slot ends where the buffer ends.
    size_t size = 0;
    for(size_t i = 0; i < settings->nodes_count; i++)
        size += round_up8(js_app_settings_node_value_size(&settings->nodes[i]));
    // Must come before build, which takes addresses inside the buffer. The zeros are not the
    // schema's defaults: those are passed to the provider through the interfaces, and nothing is
    // loaded here.
    result->values.assign(size, 0);
    result->root_fields = result->build(settings->nodes, settings->nodes_count, result->values.data());
    result->root_interface = {nullptr, result->root_fields.get(), settings->nodes_count};
    // The root has no context, because no schema node stands behind it. It therefore does not meet
    // the check in node_of, and callers must ask for nodes and values of the settings below it
    // only.
    result->root = {nullptr, &result->root_interface, nullptr, 0, SettingProviderSettingTypeStruct};
    teko_string_printf(path, JS_APPS_RUNNER_DATA_FOLDER "/%s.settings.json", app_id);
    result->provider = setting_provider_alloc(teko_string_get_cstr(path), settings->version, nullptr, 0);
    teko_string_free(path);
    return result;
}

void js_app_settings_storage_free(JsAppSettingsStorage* storage) {
    teko_check(storage);
    // The provider goes first, while the schema and the tree still exist. The schema needs its own
    // call because `settings` is a plain pointer that `delete` does not follow.
    setting_provider_free(storage->provider);
    js_app_settings_free(storage->settings);
    delete storage;
}

bool js_app_settings_storage_load(JsAppSettingsStorage* storage) {
    teko_check(storage);
    return setting_provider_load(storage->provider, &storage->root, storage->values.data());
}

bool js_app_settings_storage_save(JsAppSettingsStorage* storage) {
    teko_check(storage);
    return setting_provider_save(storage->provider, &storage->root, storage->values.data());
}

bool js_app_settings_storage_reset(JsAppSettingsStorage* storage) {
    teko_check(storage);
    return setting_provider_reset(storage->provider, &storage->root, storage->values.data());
}

bool js_app_settings_storage_export(JsAppSettingsStorage* storage, TekoString* out) {
    teko_check(storage && out);
    return setting_provider_save_document(storage->provider, &storage->root, storage->values.data(), out);
}

bool js_app_settings_storage_import(JsAppSettingsStorage* storage, const char* text, size_t size) {
    teko_check(storage && text);
    return setting_provider_load_document(storage->provider, &storage->root, text, size, storage->values.data());
}

const JsAppSettings* js_app_settings_storage_get_schema(const JsAppSettingsStorage* storage) {
    teko_check(storage);
    return storage->settings;
}

// The tree belongs to the storage, so the pointer and everything reached from it end with
// js_app_settings_storage_free.
const SettingProviderSetting* js_app_settings_storage_get_root(const JsAppSettingsStorage* storage) {
    teko_check(storage);
    return &storage->root;
}

const JsAppSettingsNode* js_app_settings_storage_get_node(const SettingProviderSetting* setting) {
    return node_of(setting);
}

void* js_app_settings_storage_get_value(const SettingProviderSetting* setting) {
    teko_check(setting && setting->context);
    // Points straight into `values`, so a change made through it is what the next save or export
    // passes on. Its type follows from the node: an int32_t for integers and enums, a char array
    // for strings.
    return static_cast<const JsAppSettingsStorageSettingContext*>(setting->context)->value;
}

} // extern "C"
