// An app package's settings schema "appmeta/settings.json" as an uploaded package brings it. Whatever parses
// must be a tree the set-up screens and the values buffer can use: ids by the field rule and unique per level,
// groups neither empty nor too deep, and every default valid for its own node.

#include <js_app/js_app_settings.h>

#include <cstdlib>
#include <cstring>

namespace {

// The first character must be a letter, which also turns away an empty id: "a_1" passes, while "",
// "1a" and "_a" fail.
bool valid_id(const char* id) {
    if(!id || !(*id >= 'a' && *id <= 'z')) return false;
    for(const char* c = id; *c; c++) {
        if(!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')) return false;
    }
    return true;
}

// Gives an untyped pointer in the form js_app_settings_validate_value takes for the node's type. A
// string yields its own pointer, which may be null; the other value types yield the address of
// their field.
const void* default_of(const JsAppSettingsNode& node) {
    switch(node.type) {
    case JsAppSettingsNodeTypeBool:
        return &node.data.boolean.default_value;
    case JsAppSettingsNodeTypeInt:
        return &node.data.integer.default_value;
    case JsAppSettingsNodeTypeString:
        return node.data.string.default_value;
    case JsAppSettingsNodeTypeEnum:
        return &node.data.enumeration.default_index;
    case JsAppSettingsNodeTypeColor:
        return &node.data.color.default_value;
    case JsAppSettingsNodeTypeTime:
        return &node.data.time.default_value;
    case JsAppSettingsNodeTypeGeo:
        return &node.data.geo.default_value;
    // A group has no default, so the node itself stands in as a non-null pointer.
    case JsAppSettingsNodeTypeGroup:
        return &node;
    }
    // Reached only when the type is none of the listed enumerators.
    std::abort();
}

// Recurses once per group. Level counts the groups around these nodes, so a group at
// JS_APP_SETTINGS_MAX_GROUP_LEVEL may still hold fields, but not another group.
void check_level(const JsAppSettingsNode* nodes, size_t count, unsigned level) {
    if(count == 0 || !nodes || level > JS_APP_SETTINGS_MAX_GROUP_LEVEL + 1) std::abort();
    for(size_t i = 0; i < count; i++) {
        const JsAppSettingsNode& node = nodes[i];
        if(!valid_id(node.id) || !node.label) std::abort();
        // Compares with earlier siblings only, whose ids have already passed valid_id; the same id
        // may recur in another group.
        for(size_t j = 0; j < i; j++) {
            if(std::strcmp(nodes[j].id, node.id) == 0) std::abort();
        }
        if(!default_of(node) || !js_app_settings_validate_value(&node, default_of(node))) std::abort();
        if(node.type == JsAppSettingsNodeTypeString && node.data.string.max_length > JS_APP_SETTINGS_STRING_MAX_LENGTH)
            std::abort();
        if(node.type == JsAppSettingsNodeTypeInt && node.data.integer.value_step == 0) std::abort();
        if(node.type == JsAppSettingsNodeTypeEnum) {
            const auto& e = node.data.enumeration;
            // The count is bounded before the loop trusts it to index the options.
            if(e.options_count == 0 || e.options_count > JS_APP_SETTINGS_ENUM_MAX_OPTIONS) std::abort();
            for(size_t o = 0; o < e.options_count; o++) {
                if(!e.options[o].value || !e.options[o].label) std::abort();
            }
        }
        if(node.type == JsAppSettingsNodeTypeGroup) {
            check_level(node.data.group.nodes, node.data.group.nodes_count, level + 1);
        }
        // Asked after the recursion, so a group's children have been checked by then.
        if(js_app_settings_node_value_size(&node) == 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t nothing = 0;
    // An empty input still gets a non-null pointer, with size 0.
    JsAppSettings* settings = js_app_settings_parse(reinterpret_cast<const char*>(size ? data : &nothing), size);
    if(settings) {
        if(settings->version < 1) std::abort();
        check_level(settings->nodes, settings->nodes_count, 0);
    }
    // Also reached with null, after a refused parse.
    js_app_settings_free(settings);
    return 0;
}
