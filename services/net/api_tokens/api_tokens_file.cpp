#include "api_tokens_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cjson/cJSON.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "Tokens";

bool parse_int64(const char* text, int64_t* value) {
    if(*text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    if(errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

const char* string_item(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

void add_stamp(cJSON* object, const char* key, int64_t value) {
    char text[24];
    snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    cJSON_AddStringToObject(object, key, text);
}

} // namespace

char* api_tokens_copy_text(const char* text) {
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(malloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

void api_tokens_entry_release(ApiTokensEntry* entry) {
    // The plain token belongs to the minting call; an entry that still points at it is never let go.
    teko_check(entry->type == ApiApiTokensEntryTypeHashed);
    free(entry->short_id);
    free(entry->display_id);
    free(entry->owner);
    free(entry->token_hash);
}

void api_tokens_entries_release(std::vector<ApiTokensEntry>* entries) {
    for(ApiTokensEntry& entry : *entries) api_tokens_entry_release(&entry);
    entries->clear();
}

bool api_tokens_parse(const char* text, size_t length, std::vector<ApiTokensEntry>* entries) {
    teko_check(text && entries && entries->empty());
    cJSON* root = cJSON_ParseWithLength(text, length);
    const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, "tokens");
    if(!cJSON_IsArray(array)) {
        TEKO_LOG_E(kTag, "Incorrect data in '%s': 'tokens' must be an array", API_TOKENS_FILE_PATH);
        cJSON_Delete(root);
        return false;
    }
    std::vector<ApiTokensEntry> built;
    bool valid = true;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        const char* texts[4] = {};
        static const char* const kTextKeys[4] = {"short_id", "display_id", "owner", "token_hash"};
        const char* missing = nullptr;
        for(size_t k = 0; k < 4 && !missing; k++) {
            texts[k] = string_item(element, kTextKeys[k]);
            if(!texts[k]) missing = kTextKeys[k];
        }
        if(missing) {
            TEKO_LOG_E(kTag, "Incorrect data in '%s': 'tokens[%zu].%s' must be a string", API_TOKENS_FILE_PATH,
                       built.size(), missing);
            valid = false;
            break;
        }
        int64_t stamps[2] = {};
        static const char* const kStampKeys[2] = {"created_at", "last_used_at"};
        for(size_t k = 0; k < 2 && !missing; k++) {
            const char* stamp = string_item(element, kStampKeys[k]);
            if(!stamp || !parse_int64(stamp, &stamps[k])) missing = kStampKeys[k];
        }
        if(missing) {
            TEKO_LOG_E(kTag, "Incorrect data in '%s': 'tokens[%zu].%s' must be a string with a number",
                       API_TOKENS_FILE_PATH, built.size(), missing);
            valid = false;
            break;
        }
        ApiTokensEntry entry = {};
        entry.type = ApiApiTokensEntryTypeHashed;
        entry.short_id = api_tokens_copy_text(texts[0]);
        entry.display_id = api_tokens_copy_text(texts[1]);
        entry.owner = api_tokens_copy_text(texts[2]);
        entry.token_hash = api_tokens_copy_text(texts[3]);
        entry.created_at = stamps[0];
        entry.last_used_at = stamps[1];
        built.push_back(entry);
    }
    cJSON_Delete(root);
    if(!valid) {
        api_tokens_entries_release(&built);
        return false;
    }
    entries->swap(built);
    return true;
}

char* api_tokens_serialize(const std::vector<ApiTokensEntry>& entries) {
    cJSON* root = cJSON_CreateObject();
    cJSON* array = cJSON_AddArrayToObject(root, "tokens");
    for(const ApiTokensEntry& entry : entries) {
        // Only a digest may reach the card.
        teko_check(entry.type == ApiApiTokensEntryTypeHashed);
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "short_id", entry.short_id);
        cJSON_AddStringToObject(item, "display_id", entry.display_id);
        cJSON_AddStringToObject(item, "owner", entry.owner);
        cJSON_AddStringToObject(item, "token_hash", entry.token_hash);
        add_stamp(item, "created_at", entry.created_at);
        add_stamp(item, "last_used_at", entry.last_used_at);
        cJSON_AddItemToArray(array, item);
    }
    char* text = cJSON_Print(root);
    cJSON_Delete(root);
    teko_check(text);
    return text;
}
