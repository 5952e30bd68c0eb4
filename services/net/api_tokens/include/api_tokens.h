#pragma once

// The store of API tokens (record "api_tokens"): tokens are minted for an owner, shown in plain text once, and
// kept only as SHA-256 digests in "/ext/apps_data/tokens/access.json". Every call takes the store's mutex for its
// whole run; callbacks run under it and must not call back into the store.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_API_TOKENS "api_tokens"
#define API_TOKENS_FILE_PATH "/ext/apps_data/tokens/access.json"
#define API_TOKENS_FILE_LIMIT 32768u
#define API_TOKENS_FLUSH_PERIOD_MS 30000u
/** Characters of a token: A-Z, a-z and 0-9. */
#define API_TOKENS_TOKEN_LENGTH 32u
#define API_TOKENS_SHORT_ID_LENGTH 8u
/** First 8 characters, U+2026 in UTF-8, last 6 characters. */
#define API_TOKENS_DISPLAY_ID_LENGTH 17u
/** So that the file of a full store, every owner escaped in full, stays well within its limit: a file past it
 * is refused whole at the next start, and every token with it. */
#define API_TOKENS_MAX_ENTRIES 32u
#define API_TOKENS_OWNER_MAX_LENGTH 64u

typedef enum {
    ApiApiTokensEntryTypeHashed = 0,
    ApiApiTokensEntryTypeFull = 1, /**< holds the plain token, only inside api_tokens_mint */
    ApiApiTokensEntryTypeMax = 2,
} ApiApiTokensEntryType;

typedef struct {
    ApiApiTokensEntryType type;
    char* short_id;
    char* display_id;
    char* owner;
    union {
        const char* full_token; /**< not owned */
        char* token_hash; /**< 64 lower-case hex digits, owned */
    };
    int64_t created_at; /**< Unix time in ms */
    int64_t last_used_at; /**< 0 until first accepted */
} ApiTokensEntry;

typedef struct ApiTokens ApiTokens;

typedef void (*ApiTokensEntryCallback)(const ApiTokensEntry* entry, void* context);

/** Start-up hook: creates the store and publishes it. */
void api_tokens_start(void);

/** Opens "storage", loads the file and starts the 30 s flush. */
ApiTokens* api_tokens_alloc(void);
void api_tokens_free(ApiTokens* tokens);

/** Calls `callback` once, synchronously, with the new entry while it still holds the plain token, then keeps
 * only its digest and writes the file. False, without a call, when the store is full or the owner is empty or
 * longer than API_TOKENS_OWNER_MAX_LENGTH bytes. */
bool api_tokens_mint(ApiTokens* tokens, const char* owner, ApiTokensEntryCallback callback, void* context);
/** True when the digest of `token` equals a stored one; the use is recorded. */
bool api_tokens_validate_and_record_usage(ApiTokens* tokens, const char* token);
/** Every entry in minting order. */
void api_tokens_list(ApiTokens* tokens, ApiTokensEntryCallback callback, void* context);
/** Removes the first entry with this short id; false when there is none. */
bool api_tokens_revoke(ApiTokens* tokens, const char* short_id);
void api_tokens_reset_all(ApiTokens* tokens);
/** Writes the file now when it is behind the memory, as the flush timer does. */
void api_tokens_flush(ApiTokens* tokens);

/** 32 characters and a terminating zero from the hardware random generator. */
void api_tokens_generate(char token[API_TOKENS_TOKEN_LENGTH + 1]);

#ifdef __cplusplus
}
#endif
