/*
 * Turns the JSON schema of an app's settings into a tree of JsAppSettingsNode, and checks and
 * measures values that belong to such nodes. js_app_settings_parse runs cJSON, parse_root checks
 * the header, and parse_fields and parse_node call each other to descend through groups. The first
 * failure is logged and stops the parse, and the half-built tree is freed by the same code as a
 * complete one. Text is copied out of cJSON, so the result does not depend on the input.
 */
#include <js_app/js_app_settings.h>

#include "js_app_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cjson/cJSON.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define TAG JS_APP_SETTINGS_TAG

// js_app_settings_node_value_size reports these sizes for value slots, so a layout change in
// either struct stops the build here.
static_assert(sizeof(JsAppSettingsTimeValue) == 4);
static_assert(sizeof(JsAppSettingsGeoValue) == 140);

namespace {

const char* json_type_name(const cJSON* item) {
    if(cJSON_IsBool(item)) return "boolean";
    if(cJSON_IsNumber(item)) return "number";
    if(cJSON_IsString(item)) return "string";
    if(cJSON_IsArray(item)) return "array";
    if(cJSON_IsObject(item)) return "object";
    if(cJSON_IsNull(item)) return "null";
    return "unknown";
}

// The types a schema key can be asked to have. cJSON keeps true and false as two separate types,
// which are one kind here.
enum class Json { Boolean, Number, String, Array, Object };

const char* json_kind_name(Json kind) {
    switch(kind) {
    case Json::Boolean:
        return "boolean";
    case Json::Number:
        return "number";
    case Json::String:
        return "string";
    case Json::Array:
        return "array";
    case Json::Object:
        return "object";
    }
    return "unknown";
}

bool is_kind(const cJSON* item, Json kind) {
    switch(kind) {
    case Json::Boolean:
        return cJSON_IsBool(item);
    case Json::Number:
        return cJSON_IsNumber(item);
    case Json::String:
        // The parsers read `valuestring` without a test of their own, so a string item without
        // text must not pass.
        return cJSON_IsString(item) && item->valuestring;
    case Json::Array:
        return cJSON_IsArray(item);
    case Json::Object:
        return cJSON_IsObject(item);
    }
    return false;
}

// The copy belongs to the node that stores it and is released by free_node.
char* copy_text(const char* text) {
    return text ? strdup(text) : nullptr;
}

// The integer value of a JSON number, saturated to 32 bits.
int32_t integer_of(const cJSON* item) {
    const double value = std::trunc(item->valuedouble);
    // Written as a negation so that a NaN also ends here and never reaches the cast. 2.9 gives 2,
    // -2.9 gives -2 and 3e9 gives INT32_MAX.
    if(!(value > double(INT32_MIN))) return INT32_MIN;
    if(value >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

// Out-of-range doubles become infinities explicitly: the plain conversion is undefined for them.
float float_of(const cJSON* item) {
    const double value = item->valuedouble;
    if(value > double(FLT_MAX)) return INFINITY;
    if(value < -double(FLT_MAX)) return -INFINITY;
    return float(value);
}

bool valid_field_id(const char* id) {
    // An empty id fails here on its terminator, so the loop below can start at the second
    // character. "a1_b" passes, "1a" and "Ab" do not.
    if(!(*id >= 'a' && *id <= 'z')) return false;
    for(const char* c = id + 1; *c; c++) {
        if(!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')) return false;
    }
    return true;
}

// Declared ahead because free_node and free_nodes call each other for nested groups.
void free_nodes(JsAppSettingsNode* nodes, size_t count);

// Also works on a half-parsed node: nodes come from calloc, so a string that was never set is null
// and free ignores it. A new node type that owns memory needs its own case, because `default`
// releases nothing.
void free_node(JsAppSettingsNode* node) {
    free(node->id);
    free(node->label);
    free(node->description);
    switch(node->type) {
    case JsAppSettingsNodeTypeString:
        free(node->data.string.default_value);
        break;
    case JsAppSettingsNodeTypeEnum:
        // options_count covers only options whose two strings have been stored, so a parse that
        // stopped in the middle of the list is released correctly too.
        for(size_t i = 0; i < node->data.enumeration.options_count; i++) {
            free(node->data.enumeration.options[i].value);
            free(node->data.enumeration.options[i].label);
        }
        free(node->data.enumeration.options);
        break;
    case JsAppSettingsNodeTypeGroup:
        free_nodes(node->data.group.nodes, node->data.group.nodes_count);
        break;
    default:
        break;
    }
}

void free_nodes(JsAppSettingsNode* nodes, size_t count) {
    for(size_t i = 0; i < count; i++) free_node(&nodes[i]);
    free(nodes);
}

// One node's parse: its field path for messages and the first failure, which ends everything.
class NodeParser {
  public:
    // The path is copied but the cJSON item is only borrowed, so a parser must not outlive the
    // document.
    NodeParser(const std::string& path, const cJSON* object) : path_(path), object_(object) {}

    // The implicit `this` is argument 1, hence 2 and 3 in the attribute. The result is false so
    // that a caller can log and leave with one `return p.fail(...)`. vsnprintf cuts a message
    // after 191 characters.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char message[192];
        va_list args;
        va_start(args, format);
        vsnprintf(message, sizeof(message), format, args);
        va_end(args);
        TEKO_LOG_E(TAG, "Field '%s': %s", path_.c_str(), message);
        return false;
    }

    // The member `key` of `object` (the node's own by default) of the wanted kind; null with `*ok` false when it
    // is required and missing, or present with another type.
    const cJSON* get(const char* key, Json kind, bool required, bool* ok, const cJSON* object = nullptr) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object ? object : object_, key);
        // An absent optional key gives null and leaves `*ok` alone. `*ok` is never set to true in
        // here, so the caller must start with true and can pass the same flag through several
        // lookups.
        if(!item) {
            if(required) *ok = fail("key '%s' is missing", key);
            return nullptr;
        }
        if(!is_kind(item, kind)) {
            *ok = fail("key '%s' has type %s (%s was expected)", key, json_type_name(item), json_kind_name(kind));
            return nullptr;
        }
        return item;
    }

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    const cJSON* object_;
};

bool parse_fields(const cJSON* fields, const std::string& parent, unsigned level, JsAppSettingsNode** nodes,
                  size_t* count);

bool parse_bool(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::Boolean, true, &ok);
    if(!ok) return false;
    // `value` cannot be null here: the key is required, so its absence has already cleared `ok`.
    node->data.boolean.default_value = cJSON_IsTrue(value);
    return true;
}

bool parse_int(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::Number, true, &ok);
    // Each further lookup runs only while `ok` still holds, so a node logs its first failure and
    // no more. The other parsers chain their lookups in the same way.
    const cJSON* min = ok ? p.get("min", Json::Number, false, &ok) : nullptr;
    const cJSON* max = ok ? p.get("max", Json::Number, false, &ok) : nullptr;
    const cJSON* step = ok ? p.get("step", Json::Number, false, &ok) : nullptr;
    if(!ok) return false;
    auto& data = node->data.integer;
    data.default_value = integer_of(value);
    // A missing bound becomes the end of the 32-bit range, which lets the checks below run without
    // special cases.
    data.min_value = min ? integer_of(min) : INT32_MIN;
    data.max_value = max ? integer_of(max) : INT32_MAX;
    // Fractions are cut off before the checks, so a step of 0.5 becomes 0 and is refused.
    const int32_t step_value = step ? integer_of(step) : 1;
    if(step_value < 0) return p.fail("key '%s' must be a non-negative integer", "step");
    if(step_value == 0) return p.fail("key 'step' must be a non-zero integer");
    data.value_step = uint32_t(step_value);
    if(data.min_value > data.max_value) return p.fail("'min' is greater than 'max'");
    // With min 0, max 10 and default 11 the node is refused. A default equal to either bound is
    // accepted.
    if(data.default_value < data.min_value || data.default_value > data.max_value) {
        return p.fail("default is out of bounds");
    }
    return true;
}

bool parse_string(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::String, true, &ok);
    const cJSON* sensitive = ok ? p.get("sensitive", Json::Boolean, false, &ok) : nullptr;
    const cJSON* min_length = ok ? p.get("min_length", Json::Number, false, &ok) : nullptr;
    const cJSON* max_length = ok ? p.get("max_length", Json::Number, false, &ok) : nullptr;
    if(!ok) return false;
    const int32_t min = min_length ? integer_of(min_length) : 0;
    const int32_t max = max_length ? integer_of(max_length) : int32_t(JS_APP_SETTINGS_STRING_DEFAULT_MAX_LENGTH);
    // Negative lengths are refused before the casts to unsigned types below, where -1 would turn
    // into a huge limit.
    if(min < 0) return p.fail("key '%s' must be a non-negative integer", "min_length");
    if(max < 0) return p.fail("key '%s' must be a non-negative integer", "max_length");
    if(min > max) return p.fail("'min_length' is greater than 'max_length'");
    if(uint32_t(max) > JS_APP_SETTINGS_STRING_MAX_LENGTH) {
        return p.fail("'max_length' is greater than %u", JS_APP_SETTINGS_STRING_MAX_LENGTH);
    }
    // Lengths are counted in bytes, not characters: a letter that takes two bytes in UTF-8 counts
    // as two.
    const size_t length = std::strlen(value->valuestring);
    if(length < size_t(min) || length > size_t(max)) return p.fail("default length is out of bounds");
    auto& data = node->data.string;
    data.min_length = uint32_t(min);
    data.max_length = uint32_t(max);
    // An absent key gives null, which cJSON_IsTrue reports as false.
    data.is_sensitive = cJSON_IsTrue(sensitive);
    data.default_value = copy_text(value->valuestring);
    return true;
}

bool parse_enum(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::String, true, &ok);
    const cJSON* options = ok ? p.get("options", Json::Array, true, &ok) : nullptr;
    if(!ok) return false;
    const int count = cJSON_GetArraySize(options);
    if(count < 1 || count > int(JS_APP_SETTINGS_ENUM_MAX_OPTIONS)) {
        return p.fail("key 'options' must contain between 1 and %u items", JS_APP_SETTINGS_ENUM_MAX_OPTIONS);
    }
    auto& data = node->data.enumeration;
    // Room for every item is reserved at once, while options_count grows only with finished
    // options. The limits on `count` above keep this from being an empty or oversized request.
    data.options = static_cast<JsAppSettingsEnumOption*>(calloc(size_t(count), sizeof(JsAppSettingsEnumOption)));
    // -1 means that no option has matched yet, since 0 is the index of the first option.
    data.default_index = -1;
    const cJSON* option = nullptr;
    cJSON_ArrayForEach(option, options) {
        if(!cJSON_IsObject(option)) {
            return p.fail("key 'options' has an item of type %s (object was expected)", json_type_name(option));
        }
        const cJSON* option_value = p.get("value", Json::String, true, &ok, option);
        const cJSON* option_label = ok ? p.get("label", Json::String, true, &ok, option) : nullptr;
        if(!ok) return false;
        // Only the values must differ; labels may repeat. As duplicates are refused, the default
        // can match one option at most. With the values "a", "b", "c" and the default "b",
        // default_index becomes 1.
        for(size_t i = 0; i < data.options_count; i++) {
            if(std::strcmp(data.options[i].value, option_value->valuestring) == 0) {
                return p.fail("duplicate enum option value '%s'", option_value->valuestring);
            }
        }
        if(std::strcmp(option_value->valuestring, value->valuestring) == 0) {
            data.default_index = int32_t(data.options_count);
        }
        data.options[data.options_count].value = copy_text(option_value->valuestring);
        data.options[data.options_count].label = copy_text(option_label->valuestring);
        // Counted last, so that the strings of every counted option are in place when free_node
        // walks them.
        data.options_count++;
    }
    if(data.default_index < 0) return p.fail("default '%s' is not among the options", value->valuestring);
    return true;
}

bool parse_color(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::String, true, &ok);
    if(!ok) return false;
    if(!js_app_settings_color_parse(value->valuestring, &node->data.color.default_value)) {
        return p.fail("default must be a '#RRGGBB' or '#RRGGBBAA' color");
    }
    return true;
}

bool parse_time(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::String, true, &ok);
    if(!ok) return false;
    if(!js_app_settings_time_parse(value->valuestring, &node->data.time.default_value)) {
        return p.fail("default must be a 'HH:MM' or 'HH:MM:SS' time");
    }
    return true;
}

bool parse_geo(NodeParser& p, JsAppSettingsNode* node) {
    bool ok = true;
    const cJSON* value = p.get("default", Json::Object, true, &ok);
    // From here on the lookups search the `default` object instead of the node itself, by way of
    // the last argument.
    const cJSON* mode = ok ? p.get("mode", Json::String, true, &ok, value) : nullptr;
    const cJSON* name = ok ? p.get("name", Json::String, true, &ok, value) : nullptr;
    const cJSON* lat = ok ? p.get("lat", Json::Number, false, &ok, value) : nullptr;
    const cJSON* lon = ok ? p.get("lon", Json::Number, false, &ok, value) : nullptr;
    if(!ok) return false;
    JsAppSettingsGeoValue& geo = node->data.geo.default_value;
    if(!js_app_settings_geo_mode_parse(mode->valuestring, &geo.mode)) {
        return p.fail("key 'mode' must be 'auto' or 'fixed', got '%s'", mode->valuestring);
    }
    const size_t name_length = std::strlen(name->valuestring);
    if(name_length < 1 || name_length > JS_APP_SETTINGS_GEO_NAME_MAX) {
        return p.fail("key 'name' must be between 1 and %u characters", JS_APP_SETTINGS_GEO_NAME_MAX);
    }
    // The extra byte copies the terminator. The length check above has to stay in front of this
    // copy, as nothing else limits it.
    std::memcpy(geo.name, name->valuestring, name_length + 1);
    // NAN stands for an absent coordinate. Whether that is acceptable is left to
    // js_app_settings_geo_is_valid, which sees the complete value.
    geo.latitude = lat ? float_of(lat) : NAN;
    geo.longitude = lon ? float_of(lon) : NAN;
    if(!js_app_settings_geo_is_valid(&geo)) return p.fail("invalid default value");
    return true;
}

bool parse_group(NodeParser& p, JsAppSettingsNode* node, unsigned level) {
    bool ok = true;
    const cJSON* fields = p.get("fields", Json::Object, true, &ok);
    if(!ok) return false;
    // Refused here, so parse_fields is not asked to allocate an array of zero nodes.
    if(!fields->child) return p.fail("group has no fields");
    // `level` is the level on which this group itself sits, 0 for the fields of the root. A group
    // on level JS_APP_SETTINGS_MAX_GROUP_LEVEL still passes, so groups can nest one deeper than
    // the constant, which is the number in the message. The limit also bounds the recursion of the
    // functions that free and measure the tree.
    if(level > JS_APP_SETTINGS_MAX_GROUP_LEVEL) {
        return p.fail("maximum group nesting depth (%u) reached", JS_APP_SETTINGS_MAX_GROUP_LEVEL + 1);
    }
    // The children are written straight into the node, so those parsed before a failure are freed
    // along with it.
    return parse_fields(fields, p.path(), level + 1, &node->data.group.nodes, &node->data.group.nodes_count);
}

struct TypeRow {
    const char* name;
    JsAppSettingsNodeType type;
};

// The names a schema may use in `type`. A new type needs a row here and a case in each switch over
// the node type.
const TypeRow type_rows[] = {
    {"boolean", JsAppSettingsNodeTypeBool},    {"integer", JsAppSettingsNodeTypeInt},
    {"string", JsAppSettingsNodeTypeString},   {"enum", JsAppSettingsNodeTypeEnum},
    {"color", JsAppSettingsNodeTypeColor},     {"time", JsAppSettingsNodeTypeTime},
    {"geolocation", JsAppSettingsNodeTypeGeo}, {"group", JsAppSettingsNodeTypeGroup},
};

bool parse_node(const cJSON* item, const std::string& path, unsigned level, JsAppSettingsNode* node) {
    NodeParser p(path, item);
    if(!cJSON_IsObject(item)) return p.fail("node has type %s (object was expected)", json_type_name(item));
    bool ok = true;
    const cJSON* label = p.get("label", Json::String, true, &ok);
    const cJSON* description = ok ? p.get("description", Json::String, false, &ok) : nullptr;
    const cJSON* type = ok ? p.get("type", Json::String, true, &ok) : nullptr;
    if(!ok) return false;
    // Stored in the node at once, so free_node finds the strings even if a later check fails.
    node->label = copy_text(label->valuestring);
    node->description = description ? copy_text(description->valuestring) : nullptr;
    const TypeRow* row = nullptr;
    for(const TypeRow& candidate : type_rows) {
        if(std::strcmp(candidate.name, type->valuestring) == 0) row = &candidate;
    }
    if(!row) return p.fail("unknown type '%s'", type->valuestring);
    // Set before the type's parser runs, so that after a failure free_node looks at the matching
    // part of `data`. Until then `data` is all zeros and holds nothing to free.
    node->type = row->type;
    switch(node->type) {
    case JsAppSettingsNodeTypeBool:
        return parse_bool(p, node);
    case JsAppSettingsNodeTypeInt:
        return parse_int(p, node);
    case JsAppSettingsNodeTypeString:
        return parse_string(p, node);
    case JsAppSettingsNodeTypeEnum:
        return parse_enum(p, node);
    case JsAppSettingsNodeTypeColor:
        return parse_color(p, node);
    case JsAppSettingsNodeTypeTime:
        return parse_time(p, node);
    case JsAppSettingsNodeTypeGeo:
        return parse_geo(p, node);
    case JsAppSettingsNodeTypeGroup:
        return parse_group(p, node, level);
    }
    // Reached only if a type has a row in the table but no case above.
    return false;
}

// The members of `fields` as nodes of one level; on failure the nodes parsed so far stay in `*nodes` for the
// caller to free.
bool parse_fields(const cJSON* fields, const std::string& parent, unsigned level, JsAppSettingsNode** nodes,
                  size_t* count) {
    *nodes = static_cast<JsAppSettingsNode*>(calloc(size_t(cJSON_GetArraySize(fields)), sizeof(JsAppSettingsNode)));
    *count = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, fields) {
        const char* id = item->string ? item->string : "";
        // The path is used for log messages: the field "port" inside the group "net" is reported
        // as 'net.port'.
        const std::string path = parent.empty() ? std::string(id) : parent + "." + id;
        JsAppSettingsNode* node = &(*nodes)[*count];
        // Counted first, so that a failing node's own strings are freed with the others.
        (*count)++;
        if(!valid_field_id(id)) return NodeParser(path, item).fail("invalid id format");
        // cJSON keeps members that repeat a name, so duplicates do arrive here. Only the nodes
        // before this one are compared: each of them has its id, while this one's is still null.
        for(size_t i = 0; i + 1 < *count; i++) {
            if(std::strcmp((*nodes)[i].id, id) == 0)
                return NodeParser(path, item).fail("duplicate id on the same level");
        }
        node->id = copy_text(id);
        if(!parse_node(item, path, level, node)) return false;
    }
    return true;
}

bool parse_root(const cJSON* root, JsAppSettings* settings) {
    // Text that cJSON could not parse arrives here as null, and cJSON_IsObject returns false for
    // it.
    if(!cJSON_IsObject(root)) {
        TEKO_LOG_E(TAG, "Malformed JSON or root item is not an object");
        return false;
    }
    const cJSON* format = cJSON_GetObjectItemCaseSensitive(root, "format_version");
    if(!cJSON_IsNumber(format)) {
        TEKO_LOG_E(TAG, "Root key 'format_version' is missing or is not a number");
        return false;
    }
    if(integer_of(format) != JS_APP_SETTINGS_FORMAT_VERSION) {
        TEKO_LOG_E(TAG, "Unsupported format version: expected %u, got %d", unsigned(JS_APP_SETTINGS_FORMAT_VERSION),
                   int(integer_of(format)));
        return false;
    }
    const cJSON* version = cJSON_GetObjectItemCaseSensitive(root, "version");
    if(!cJSON_IsNumber(version)) {
        TEKO_LOG_E(TAG, "Root key 'version' is missing or is not a number");
        return false;
    }
    // Tested after truncation: 0.5 becomes 0 and is refused, while 1.9 is taken as version 1.
    if(integer_of(version) < 1) {
        TEKO_LOG_E(TAG, "Root key 'version' must be a positive number");
        return false;
    }
    settings->version = integer_of(version);
    const cJSON* fields = cJSON_GetObjectItemCaseSensitive(root, "fields");
    if(!cJSON_IsObject(fields)) {
        TEKO_LOG_E(TAG, "Root key 'fields' is missing or is not an object");
        return false;
    }
    if(!fields->child) {
        TEKO_LOG_E(TAG, "Root key 'fields' must not be empty");
        return false;
    }
    // The empty parent path keeps a leading dot out of the field paths, and level 0 starts the
    // count for the nesting limit.
    return parse_fields(fields, "", 0, &settings->nodes, &settings->nodes_count);
}

// Rounds up to a multiple of 8: 1 gives 8, 8 stays 8 and 9 gives 16. The settings storage places
// its slots with the same rounding, so the two must stay equal.
size_t round_up8(size_t size) {
    return (size + 7u) & ~size_t(7u);
}

} // namespace

extern "C" {

JsAppSettings* js_app_settings_parse(const char* text, size_t length) {
    teko_check(text);
    cJSON* root = cJSON_ParseWithLength(text, length);
    auto* settings = static_cast<JsAppSettings*>(calloc(1, sizeof(JsAppSettings)));
    const bool ok = parse_root(root, settings);
    // Can be deleted before the result is examined, as the nodes hold copies only. cJSON_Delete
    // ignores the null of a failed parse.
    cJSON_Delete(root);
    if(!ok) {
        // Releases whatever part of the tree was built: nodes are attached to `settings` from the
        // start, not only on success.
        js_app_settings_free(settings);
        return nullptr;
    }
    return settings;
}

void js_app_settings_free(JsAppSettings* settings) {
    // Null is accepted, so a caller can clean up without knowing whether a schema was ever parsed.
    if(!settings) return;
    free_nodes(settings->nodes, settings->nodes_count);
    free(settings);
}

// `value` must point to data of the node's own type, since the casts below rely on node->type
// alone. For a group the answer is true without a look at its children, which have to be validated
// one by one.
bool js_app_settings_validate_value(const JsAppSettingsNode* node, const void* value) {
    teko_check(node && value);
    switch(node->type) {
    case JsAppSettingsNodeTypeBool:
    case JsAppSettingsNodeTypeColor:
    case JsAppSettingsNodeTypeGroup:
        return true;
    case JsAppSettingsNodeTypeInt: {
        const int32_t number = *static_cast<const int32_t*>(value);
        return number >= node->data.integer.min_value && number <= node->data.integer.max_value;
    }
    case JsAppSettingsNodeTypeString: {
        // Never beyond the slot, whose last byte is the terminator.
        const size_t length = strnlen(static_cast<const char*>(value), node->data.string.max_length + 1);
        // If the slot holds no terminator, strnlen stops at max_length + 1 and the upper bound
        // refuses the value.
        return length >= node->data.string.min_length && length <= node->data.string.max_length;
    }
    case JsAppSettingsNodeTypeEnum: {
        // An enum value is stored as the index of its option, not as text. With three options, 0
        // to 2 pass.
        const int32_t index = *static_cast<const int32_t*>(value);
        return index >= 0 && size_t(index) < node->data.enumeration.options_count;
    }
    case JsAppSettingsNodeTypeTime:
        return js_app_settings_time_is_valid(static_cast<const JsAppSettingsTimeValue*>(value));
    case JsAppSettingsNodeTypeGeo:
        return js_app_settings_geo_is_valid(static_cast<const JsAppSettingsGeoValue*>(value));
    }
    return false;
}

size_t js_app_settings_node_value_size(const JsAppSettingsNode* node) {
    teko_check(node);
    switch(node->type) {
    case JsAppSettingsNodeTypeBool:
        return sizeof(bool);
    case JsAppSettingsNodeTypeInt:
    case JsAppSettingsNodeTypeEnum:
        return sizeof(int32_t);
    case JsAppSettingsNodeTypeString:
        // One byte more for the terminator, so a max_length of 32 takes 33 bytes.
        return node->data.string.max_length + 1u;
    case JsAppSettingsNodeTypeColor:
        return sizeof(Color);
    case JsAppSettingsNodeTypeTime:
        return sizeof(JsAppSettingsTimeValue);
    case JsAppSettingsNodeTypeGeo:
        return sizeof(JsAppSettingsGeoValue);
    // Each child is rounded up on its own, so the size of a group is a multiple of 8. A boolean,
    // an integer and a string with a max_length of 10 give 8 + 8 + 16 = 32 bytes.
    case JsAppSettingsNodeTypeGroup: {
        size_t size = 0;
        for(size_t i = 0; i < node->data.group.nodes_count; i++) {
            size += round_up8(js_app_settings_node_value_size(&node->data.group.nodes[i]));
        }
        return size;
    }
    }
    return 0;
}

} // extern "C"
