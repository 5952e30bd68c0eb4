#pragma once

// The token file's reader, apart from the card, for the store and its fuzz target.

#include "api_tokens.h"

#include <vector>

/** The entries of a token file's text into the empty `entries`; false (logged, `entries` left empty) when any
 * element is malformed. */
bool api_tokens_parse(const char* text, size_t length, std::vector<ApiTokensEntry>* entries);
/** Frees what the entry owns; a Full entry is a programming error. */
void api_tokens_entry_release(ApiTokensEntry* entry);
void api_tokens_entries_release(std::vector<ApiTokensEntry>* entries);
/** The file's text of `entries` (Hashed only), formatted; free with cJSON_free. */
char* api_tokens_serialize(const std::vector<ApiTokensEntry>& entries);
/** A heap copy of `text`. */
char* api_tokens_copy_text(const char* text);
