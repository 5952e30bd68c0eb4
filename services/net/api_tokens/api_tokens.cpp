/*
 * Keeps a list of API tokens in memory, identified by SHA-256 digest, and mirrors it to a file.
 * Minting shows the plain token to a callback once, then stores its digest and saves at once;
 * validation hashes the presented text and compares digests. Usage times, revocations and resets
 * only mark the list dirty, and a periodic timer or an explicit flush writes it out. One mutex
 * guards the entries and the dirty flag, and callbacks run while it is held.
 */
#include "api_tokens_i.h"

#include <storage.h>
#include <storage_utils/safe_file.h>

#include <toolbox/sha256_calc.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <core/timer.h>
#include <teko_hal_random.h>
#include <teko_hal_rtc.h>

#include <cjson/cJSON.h>
#include <mbedtls/base64.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kTag = "Tokens";
constexpr const char* kFolder = "/ext/apps_data/tokens";
// 24 bytes become exactly 32 base64 characters with no padding; api_tokens_generate checks that
// this matches the token length.
constexpr size_t kRandomBytes = 24;

} // namespace

struct ApiTokens {
    Storage* storage;
    TekoMutex* mutex;
    std::vector<ApiTokensEntry> entries;
    TekoTimer* flush_timer;
    bool is_dirty;
};

namespace {

// Holds the mutex until the end of the scope, early returns included. The mutex is not recursive,
// so code running under it must not call a function that locks again.
struct Locked {
    explicit Locked(ApiTokens* tokens) : tokens_(tokens) { teko_mutex_acquire(tokens_->mutex, TekoWaitForever); }
    ~Locked() { teko_mutex_release(tokens_->mutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ApiTokens* tokens_;
};

char* digest_of(const char* text, size_t length) {
    TekoString* hex = teko_string_alloc();
    sha256_string_calc_buffer(reinterpret_cast<const uint8_t*>(text), length, hex);
    // The caller gets its own heap copy and must free it.
    char* digest = api_tokens_copy_text(teko_string_get_cstr(hex));
    teko_string_free(hex);
    return digest;
}

void infer_ids(const char* token, ApiTokensEntry* entry) {
    entry->short_id = static_cast<char*>(malloc(API_TOKENS_SHORT_ID_LENGTH + 1));
    memcpy(entry->short_id, token, API_TOKENS_SHORT_ID_LENGTH);
    entry->short_id[API_TOKENS_SHORT_ID_LENGTH] = '\0';
    entry->display_id = static_cast<char*>(malloc(API_TOKENS_DISPLAY_ID_LENGTH + 1));
    memcpy(entry->display_id, token, API_TOKENS_SHORT_ID_LENGTH);
    // These three bytes are one UTF-8 ellipsis, so the display id takes the short id's length plus
    // 9 bytes: 3 here and the token's last 6 characters.
    memcpy(entry->display_id + API_TOKENS_SHORT_ID_LENGTH, "\xE2\x80\xA6", 3);
    memcpy(entry->display_id + API_TOKENS_SHORT_ID_LENGTH + 3, token + API_TOKENS_TOKEN_LENGTH - 6, 6);
    entry->display_id[API_TOKENS_DISPLAY_ID_LENGTH] = '\0';
}

bool take_document(const char* text, size_t length, void* context) {
    return api_tokens_parse(text, length, static_cast<std::vector<ApiTokensEntry>*>(context));
}

// The file whole or not at all (a file past the limit is refused, never cut and parsed); the copy an interrupted
// save left beside it when the file itself is not usable.
void load(ApiTokens* tokens) {
    // Parsed into a separate list and swapped in on success, so a failed load leaves the current
    // entries alone.
    std::vector<ApiTokensEntry> built;
    size_t length = 0;
    char* text =
        safe_file_read(tokens->storage, API_TOKENS_FILE_PATH, API_TOKENS_FILE_LIMIT, take_document, &built, &length);
    if(!text) {
        TEKO_LOG_E(kTag, "Failed to load from '%s'", API_TOKENS_FILE_PATH);
        api_tokens_entries_release(&built);
        return;
    }
    api_tokens_entries_release(&tokens->entries);
    tokens->entries.swap(built);
    free(text);
}

// Never in place: a power cut at any write leaves the tokens of before or after it.
bool dump(ApiTokens* tokens) {
    char* text = api_tokens_serialize(tokens->entries);
    const bool written = safe_file_write(tokens->storage, API_TOKENS_FILE_PATH, text, strlen(text));
    cJSON_free(text);
    if(!written) TEKO_LOG_E(kTag, "Failed to dump to '%s'", API_TOKENS_FILE_PATH);
    return written;
}

void flush_locked(ApiTokens* tokens) {
    // Needs the mutex held. A failed write leaves the flag set, so the next timer run tries again.
    if(tokens->is_dirty && dump(tokens)) tokens->is_dirty = false;
}

void flush_timer_callback(void* context) {
    auto* tokens = static_cast<ApiTokens*>(context);
    Locked lock(tokens);
    flush_locked(tokens);
}

} // namespace

extern "C" {

void api_tokens_generate(char token[API_TOKENS_TOKEN_LENGTH + 1]) {
    unsigned char random[kRandomBytes];
    teko_hal_random_fill_buf(random, sizeof(random));
    unsigned char encoded[API_TOKENS_TOKEN_LENGTH + 1];
    size_t written = 0;
    teko_check(mbedtls_base64_encode(encoded, sizeof(encoded), &written, random, sizeof(random)) == 0);
    teko_check(written == API_TOKENS_TOKEN_LENGTH);
    for(size_t i = 0; i < API_TOKENS_TOKEN_LENGTH; i++) {
        const char c = char(encoded[i]);
        // Leaves only letters and digits in the token, so it needs no escaping in a URL or a
        // header.
        token[i] = c == '+' ? 'A' : c == '/' ? 'B' : c;
    }
    token[API_TOKENS_TOKEN_LENGTH] = '\0';
}

ApiTokens* api_tokens_alloc(void) {
    auto* tokens = new ApiTokens();
    tokens->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    tokens->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    storage_simply_mkpath(tokens->storage, kFolder);
    // Loaded before the timer exists, which is why no lock is taken here.
    load(tokens);
    tokens->flush_timer = teko_timer_alloc(flush_timer_callback, TekoTimerTypePeriodic, tokens);
    teko_timer_start(tokens->flush_timer, teko_ms_to_ticks(API_TOKENS_FLUSH_PERIOD_MS));
    return tokens;
}

void api_tokens_free(ApiTokens* tokens) {
    teko_check(tokens);
    // Goes first, because its callback uses the mutex and the entries released below. Pending
    // changes are not written here; a caller who wants them kept calls api_tokens_flush before.
    teko_timer_free(tokens->flush_timer);
    api_tokens_entries_release(&tokens->entries);
    teko_record_close(RECORD_STORAGE);
    teko_mutex_free(tokens->mutex);
    delete tokens;
}

void api_tokens_start(void) {
    teko_record_create(RECORD_API_TOKENS, api_tokens_alloc());
}

bool api_tokens_mint(ApiTokens* tokens, const char* owner, ApiTokensEntryCallback callback, void* context) {
    teko_check(tokens && owner && callback);
    const size_t owner_length = strlen(owner);
    if(owner_length == 0 || owner_length > API_TOKENS_OWNER_MAX_LENGTH) return false;
    char token[API_TOKENS_TOKEN_LENGTH + 1];
    api_tokens_generate(token);
    Locked lock(tokens);
    if(tokens->entries.size() >= API_TOKENS_MAX_ENTRIES) return false;
    ApiTokensEntry entry = {};
    entry.type = ApiApiTokensEntryTypeFull;
    infer_ids(token, &entry);
    entry.owner = api_tokens_copy_text(owner);
    // Points to the local buffer, so the callback must copy the text if it needs it after
    // returning.
    entry.full_token = token;
    entry.created_at = int64_t(teko_hal_rtc_get_timestamp_ms());
    entry.last_used_at = 0;
    tokens->entries.push_back(entry);
    // Runs with the mutex held: calling back into the token functions that lock would block
    // forever.
    callback(&tokens->entries.back(), context);
    ApiTokensEntry& kept = tokens->entries.back();
    // The digest and the hashed type are set before dump, so the entry is serialized in that form.
    kept.token_hash = digest_of(token, API_TOKENS_TOKEN_LENGTH);
    kept.type = ApiApiTokensEntryTypeHashed;
    memset(token, 0, sizeof(token));
    // A failed save does not fail the mint: the token works from memory and the timer retries the
    // write.
    tokens->is_dirty = !dump(tokens);
    return true;
}

bool api_tokens_validate_and_record_usage(ApiTokens* tokens, const char* token) {
    teko_check(tokens && token);
    // Hashed before the lock is taken, which keeps the time under the mutex short.
    char* digest = digest_of(token, strlen(token));
    bool found = false;
    {
        Locked lock(tokens);
        for(ApiTokensEntry& entry : tokens->entries) {
            if(!sha256_string_equal(entry.token_hash, digest)) continue;
            entry.last_used_at = int64_t(teko_hal_rtc_get_timestamp_ms());
            // Only marks the list, so a validated request costs no file write; uses between two
            // flushes share one.
            tokens->is_dirty = true;
            found = true;
            break;
        }
    }
    free(digest);
    return found;
}

void api_tokens_list(ApiTokens* tokens, ApiTokensEntryCallback callback, void* context) {
    teko_check(tokens && callback);
    Locked lock(tokens);
    // The entry pointer is good only during the call, as a later mint or revoke can move or
    // release entries.
    for(const ApiTokensEntry& entry : tokens->entries) callback(&entry, context);
}

bool api_tokens_revoke(ApiTokens* tokens, const char* short_id) {
    teko_check(tokens && short_id);
    Locked lock(tokens);
    for(auto it = tokens->entries.begin(); it != tokens->entries.end(); ++it) {
        if(strcmp(it->short_id, short_id) != 0) continue;
        api_tokens_entry_release(&*it);
        // Erasing invalidates the iterator, so the function returns right after it. The token is
        // refused from now on, while the file follows at the next flush.
        tokens->entries.erase(it);
        tokens->is_dirty = true;
        return true;
    }
    return false;
}

void api_tokens_reset_all(ApiTokens* tokens) {
    teko_check(tokens);
    Locked lock(tokens);
    // An empty list is left unmarked, which saves a needless write.
    if(tokens->entries.empty()) return;
    api_tokens_entries_release(&tokens->entries);
    tokens->is_dirty = true;
}

void api_tokens_flush(ApiTokens* tokens) {
    teko_check(tokens);
    Locked lock(tokens);
    flush_locked(tokens);
}

} // extern "C"
