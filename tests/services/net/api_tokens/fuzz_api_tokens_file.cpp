// The token file on the card, as a person or a broken write may leave it. What reads must write back as text
// that reads again to the same text.

#include "api_tokens_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        teko_log_set_level(TekoLogLevelNone);
        initialised = true;
    }
    if(size > API_TOKENS_FILE_LIMIT) return 0;
    const std::string copy(reinterpret_cast<const char*>(data), size);
    std::vector<ApiTokensEntry> entries;
    if(!api_tokens_parse(copy.data(), copy.size(), &entries)) {
        teko_check(entries.empty());
        return 0;
    }
    for(const ApiTokensEntry& entry : entries) {
        teko_check(entry.type == ApiApiTokensEntryTypeHashed);
        teko_check(entry.short_id && entry.display_id && entry.owner && entry.token_hash);
    }
    char* text = api_tokens_serialize(entries);
    std::vector<ApiTokensEntry> again;
    teko_check(api_tokens_parse(text, strlen(text), &again));
    teko_check(again.size() == entries.size());
    char* text_again = api_tokens_serialize(again);
    teko_check(strcmp(text, text_again) == 0);
    cJSON_free(text_again);
    cJSON_free(text);
    api_tokens_entries_release(&again);
    api_tokens_entries_release(&entries);
    return 0;
}
