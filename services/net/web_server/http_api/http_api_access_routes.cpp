#include "http_api.h"

#include <api_tokens.h>

#include <toolbox/json/json_helper.h>

#include <core/check.h>
#include <core/log.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kAccessConfigPath = "/data/access.json";
constexpr size_t kQueryValueSize = 11; // 10 characters and the terminating zero

void reply_error(struct mg_connection* c, int status, const char* message) {
    mg_http_reply(c, status, HTTP_JSON_HEADERS, "{\"error\":\"%s\"}\n", message);
}

const char* mode_name(ApiAccessMode mode) {
    switch(mode) {
    case ApiAccessEnabled:
        return "enabled";
    case ApiAccessKeyRequired:
        return "key";
    default:
        return "disabled";
    }
}

// -1 absent; -2 present but not within 10 characters once decoded; else the length.
int query_value(struct mg_http_message* hm, const char* name, char value[kQueryValueSize]) {
    const int got = mg_http_get_var(&hm->query, name, value, kQueryValueSize);
    return got < -1 ? -2 : got;
}

bool save_access_settings(const ApiRootCtx* ctx, bool with_key) {
    JsonConfig* config = json_config_alloc();
    bool saved = json_config_open(config, kAccessConfigPath) != JsonConfigStatusError;
    if(saved && with_key) {
        saved =
            json_config_write_str(config, "access_key", teko_string_get_cstr(ctx->access_key)) == JsonConfigStatusOk;
    }
    if(saved) saved = json_config_write_int(config, "access_mode", int(ctx->access_mode)) == JsonConfigStatusOk;
    saved = json_config_free(config) == JsonConfigStatusOk && saved;
    if(!saved) TEKO_LOG_E(HTTP_SERVER_TAG, "Failed to save the access settings");
    return saved;
}

void access_post(ApiRootCtx* ctx, struct mg_connection* c, struct mg_http_message* hm) {
    char mode_text[kQueryValueSize];
    char key[kQueryValueSize];
    if(query_value(hm, "mode", mode_text) < 0) {
        reply_error(c, 400, "Bad Request");
        return;
    }
    ApiAccessMode mode;
    if(strcmp(mode_text, "disabled") == 0) {
        mode = ApiAccessDisabled;
    } else if(strcmp(mode_text, "enabled") == 0) {
        mode = ApiAccessEnabled;
    } else if(strcmp(mode_text, "key") == 0) {
        mode = ApiAccessKeyRequired;
    } else {
        reply_error(c, 400, "Bad Request");
        return;
    }
    const int key_length = query_value(hm, "key", key);
    if((mode == ApiAccessKeyRequired && key_length == -1) || key_length == -2 ||
       (key_length >= 0 && !api_access_key_is_valid(key))) {
        reply_error(c, 400, "Bad Request");
        return;
    }
    if(key_length >= 0) api_access_key_digest(key, ctx->access_key);
    ctx->access_mode = mode;
    if(!save_access_settings(ctx, key_length >= 0)) {
        reply_error(c, 500, "Failed to save access settings");
        return;
    }
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
}

void add_stamp(cJSON* object, const char* key, int64_t value) {
    char text[24];
    snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    cJSON_AddStringToObject(object, key, text);
}

// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD: a name stored before
// names were checked still gives JSON that strict parsers take.
std::string as_utf8(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = strlen(text);
    std::string out;
    for(size_t i = 0; i < length;) {
        const size_t n = mg_utf8_sequence(bytes + i, length - i);
        if(n == 0) {
            out += "\xEF\xBF\xBD";
            i++;
        } else {
            out.append(text + i, n);
            i += n;
        }
    }
    return out;
}

cJSON* entry_object(const ApiTokensEntry* entry) {
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "short_id", entry->short_id);
    cJSON_AddStringToObject(object, "display_id", entry->display_id);
    cJSON_AddStringToObject(object, "name", as_utf8(entry->owner).c_str());
    add_stamp(object, "created_at", entry->created_at);
    add_stamp(object, "last_used_at", entry->last_used_at);
    return object;
}

void reply_json(struct mg_connection* c, cJSON* root) {
    char* text = cJSON_Print(root);
    cJSON_Delete(root);
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", text ? text : "{}");
    cJSON_free(text);
}

void tokens_get(ApiRootCtx* ctx, struct mg_connection* c) {
    cJSON* root = cJSON_CreateObject();
    cJSON* array = cJSON_AddArrayToObject(root, "tokens");
    api_tokens_list(
        ctx->tokens,
        [](const ApiTokensEntry* entry, void* context) {
            cJSON_AddItemToArray(static_cast<cJSON*>(context), entry_object(entry));
        },
        array);
    reply_json(c, root);
}

void tokens_post(ApiRootCtx* ctx, struct mg_connection* c, struct mg_http_message* hm,
                 const HttpApiAccessStatusEx& access) {
    if(access.status == HttpApiAccessStatusGrantedViaToken) {
        reply_error(c, 403, "Forbidden");
        return;
    }
    char* name = mg_json_get_str(hm->body, "$.name");
    // The body's JSON string may carry any bytes (and lone surrogates escaped): a name is UTF-8, so that the list
    // gives JSON every parser takes.
    if(!name || !mg_utf8_valid(reinterpret_cast<const unsigned char*>(name), strlen(name))) {
        free(name);
        reply_error(c, 400, "Bad Request");
        return;
    }
    const bool minted = api_tokens_mint(
        ctx->tokens, name,
        [](const ApiTokensEntry* entry, void* context) {
            cJSON* object = entry_object(entry);
            cJSON_AddStringToObject(object, "token", entry->full_token);
            reply_json(static_cast<struct mg_connection*>(context), object);
        },
        c);
    free(name);
    if(!minted) reply_error(c, 400, "Bad Request");
}

void tokens_delete(ApiRootCtx* ctx, struct mg_connection* c, const TekoString* rest,
                   const HttpApiAccessStatusEx& access) {
    const bool by_token = access.status == HttpApiAccessStatusGrantedViaToken;
    const size_t slash = teko_string_search_rchar(rest, '/', 0);
    const char* id = slash == TEKO_STRING_NOT_FOUND ? "" : teko_string_get_cstr(rest) + slash + 1;
    if(*id == '\0') {
        if(by_token) {
            reply_error(c, 403, "Forbidden");
            return;
        }
        api_tokens_reset_all(ctx->tokens);
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
        return;
    }
    if(by_token &&
       (strlen(id) != API_TOKENS_SHORT_ID_LENGTH || strncmp(id, access.token, API_TOKENS_SHORT_ID_LENGTH) != 0)) {
        reply_error(c, 403, "Forbidden");
        return;
    }
    if(api_tokens_revoke(ctx->tokens, id)) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
    } else {
        reply_error(c, 404, "Not Found");
    }
}

} // namespace

extern "C" {

void http_api_access_callback(ApiRootCtx* ctx, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm) {
    teko_check(ctx && c && hm);
    if(method == HttpMethodPost) {
        access_post(ctx, c, hm);
        return;
    }
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"mode\":\"%s\",\"key_valid\":%s}\n", mode_name(ctx->access_mode),
                  teko_string_empty(ctx->access_key) ? "false" : "true");
}

void http_api_tokens_callback(ApiRootCtx* ctx, const TekoString* rest, HttpMethod method, struct mg_connection* c,
                              struct mg_http_message* hm) {
    teko_check(ctx && rest && c && hm);
    if(method == HttpMethodGet || method == HttpMethodPost) {
        if(!teko_string_empty(rest)) {
            reply_error(c, 404, "Not Found");
        } else if(method == HttpMethodGet) {
            tokens_get(ctx, c);
        } else {
            TekoString* path = teko_string_alloc_set_str("access/tokens");
            const HttpApiAccessStatusEx access = http_api_access_status(ctx, path, method, c, hm);
            teko_string_free(path);
            tokens_post(ctx, c, hm, access);
        }
        return;
    }
    if(method == HttpMethodDelete) {
        if(!teko_string_empty(rest) && !teko_string_start_with_str(rest, "/")) {
            reply_error(c, 404, "Not Found");
            return;
        }
        TekoString* path = teko_string_alloc_printf("access/tokens%s", teko_string_get_cstr(rest));
        const HttpApiAccessStatusEx access = http_api_access_status(ctx, path, method, c, hm);
        teko_string_free(path);
        tokens_delete(ctx, c, rest, access);
        return;
    }
    mg_http_reply(c, 405, "Allow: GET, POST, DELETE\r\n", "{\"error\":\"Method Not Allowed\"}\n");
}

} // extern "C"
