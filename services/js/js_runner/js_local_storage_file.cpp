// The localStorage document: {"format_version": 1, "data": {key: value, ...}}.
#include "js_web_i.h"

#include <cjson/cJSON.h>

// Adds to the caller's map and clears nothing, so keys already there stay unless the document
// holds them too. Text that does not parse gives a null root, which the cJSON lookups and type
// checks accept, so it ends as false with the map untouched.
bool js_local_storage_parse(const char* text, size_t size, std::map<std::string, std::string>* dict) {
    cJSON* root = cJSON_ParseWithLength(text, size);
    const cJSON* version = cJSON_GetObjectItemCaseSensitive(root, "format_version");
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(root, "data");
    // The version counts by its integer value; a value beyond any integer is no version.
    bool ok = cJSON_IsObject(root) && cJSON_IsNumber(version) && version->valuedouble >= 1.0 &&
              version->valuedouble < 2.0 && cJSON_IsObject(data);
    if(ok) {
        const cJSON* member = nullptr;
        cJSON_ArrayForEach(member, data) {
            // A member that is not a string, such as {"a": 5}, is skipped and the parse still
            // succeeds.
            if(member->string && cJSON_IsString(member)) (*dict)[member->string] = member->valuestring;
        }
    }
    cJSON_Delete(root);
    return ok;
}

char* js_local_storage_print(const std::map<std::string, std::string>& dict) {
    cJSON* root = cJSON_CreateObject();
    cJSON* data = cJSON_CreateObject();
    if(!root || !data || !cJSON_AddNumberToObject(root, "format_version", 1)) {
        cJSON_Delete(root);
        cJSON_Delete(data);
        return nullptr;
    }
    // From here the root owns the data object, so the failure path below deletes the root alone.
    cJSON_AddItemToObject(root, "data", data);
    for(const auto& [key, value] : dict) {
        cJSON* item = cJSON_CreateString(value.c_str());
        if(!item || !cJSON_AddItemToObject(data, key.c_str(), item)) {
            // An item that was not added still belongs to this function; cJSON_Delete accepts
            // null, which covers a failed creation.
            cJSON_Delete(item);
            cJSON_Delete(root);
            return nullptr;
        }
    }
    char* text = cJSON_Print(root);
    cJSON_Delete(root);
    return text;
}
