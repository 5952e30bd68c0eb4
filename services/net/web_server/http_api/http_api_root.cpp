#include "http_api.h"
#include "http_api_connectivity.h"
#include "http_api_routes.h"

#include <api_tokens.h>
#include <network.h>
#include <sysctl.h>
#include <time_service.h>

#include <datetime/datetime.h>
#include <toolbox/json/json_helper.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kAccessConfigPath = "/data/access.json";
constexpr size_t kDigestLength = 64;

bool http_api_version_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*,
                               void*) {
    if(!teko_string_empty(path)) return false;
    TekoString* version = teko_string_alloc();
    web_server_get_api_version_string(version);
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"api_semver\":\"%s\"}\n", teko_string_get_cstr(version));
    teko_string_free(version);
    return true;
}

bool local_address_is(struct mg_connection* c, NetworkNetif id) {
    if(c->loc.is_ip6) return false;
    uint32_t local = 0;
    memcpy(&local, c->loc.ip, sizeof(local));
    const uint32_t address = network_netif_get_ip4_address(id);
    return address != 0 && address == local;
}

bool http_api_transport_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*,
                                 void*) {
    if(!teko_string_empty(path)) return false;
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"type\":\"%s\"}\n",
                  local_address_is(c, NetworkNetifWifi) ? "wifi" : "usb");
    return true;
}

// Rows of further route families join this table, in its order, as they are built. The route families' rows are
// constants of their own files, constant-initialised, so copying them here is safe at any start-up order.
const HttpHandler handlers_api_root[] = {
    {.uri = "version",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, http_api_version_callback, nullptr}},
    {.uri = "transport",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, http_api_transport_callback, nullptr}},
    {.uri = "account",
     .method = HttpMethodAny,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, http_api_account_callback, nullptr}},
    http_api_assets_handler,
    http_api_storage_handler,
    http_api_display_handler,
    http_api_audio_handler,
    http_api_input_handler,
    http_api_status_handler,
    http_api_screen_handler,
    http_api_time_handler,
    http_api_name_handler,
    http_api_log_dump_handler,
    http_api_vorn_handler,
    {.uri = "apps",
     .method = HttpMethodAny,
     .type = HttpHandlerCustom,
     .custom = {http_api_apps_alloc, http_api_apps_free, http_api_apps_callback, http_api_apps_hdr_callback_root}},
};

bool is_hex_digest(const char* text) {
    if(strlen(text) != kDigestLength) return false;
    for(size_t i = 0; i < kDigestLength; i++) {
        if(!isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

void load_access_settings(ApiRootCtx* ctx) {
    JsonConfig* config = json_config_alloc();
    if(json_config_open(config, kAccessConfigPath) == JsonConfigStatusError) {
        ctx->access_mode = ApiAccessDisabled;
        json_config_free(config);
        return;
    }
    int mode = 0;
    const int mode_default = 0;
    json_config_read_int(config, "access_mode", &mode, &mode_default);
    TekoString* key = teko_string_alloc();
    if(json_config_read_str(config, "access_key", key, nullptr) == JsonConfigStatusOk) {
        const char* text = teko_string_get_cstr(key);
        if(is_hex_digest(text)) {
            // Digests are compared as lower-case text; a file written by hand may have upper case.
            teko_string_set_str(ctx->access_key, text);
            for(size_t i = 0; i < kDigestLength; i++) {
                teko_string_set_char(ctx->access_key, i, char(tolower(static_cast<unsigned char>(text[i]))));
            }
        } else if(api_access_key_is_valid(text)) {
            // A plain key of an earlier file never stays on the card.
            api_access_key_digest(text, ctx->access_key);
            json_config_write_str(config, "access_key", teko_string_get_cstr(ctx->access_key));
        }
    }
    teko_string_free(key);
    json_config_free(config);
    ctx->access_mode = mode == ApiAccessEnabled                                              ? ApiAccessEnabled
                       : mode == ApiAccessKeyRequired && !teko_string_empty(ctx->access_key) ? ApiAccessKeyRequired
                                                                                             : ApiAccessDisabled;
}

void* http_api_root_alloc() {
    auto* ctx = static_cast<ApiRootCtx*>(calloc(1, sizeof(ApiRootCtx)));
    ctx->handlers = http_handlers_list_alloc();
    http_handlers_add_table(ctx->handlers, handlers_api_root, sizeof(handlers_api_root) / sizeof(handlers_api_root[0]));
    http_handlers_add_table(ctx->handlers, http_api_wifi_handlers, http_api_wifi_handlers_count);
    http_handlers_add_table(ctx->handlers, http_api_ble_handlers, http_api_ble_handlers_count);
    http_handlers_add_table(ctx->handlers, http_api_smart_home_handlers, http_api_smart_home_handlers_count);
    ctx->access_key = teko_string_alloc();
    load_access_settings(ctx);
    ctx->tokens = static_cast<ApiTokens*>(teko_record_open(RECORD_API_TOKENS));
    return ctx;
}

void http_api_root_free(void* context) {
    auto* ctx = static_cast<ApiRootCtx*>(context);
    teko_record_close(RECORD_API_TOKENS);
    teko_string_free(ctx->access_key);
    http_handlers_list_free(ctx->handlers);
    free(ctx);
}

// The client's version: for WebSocket requests a query variable, else a header; null when none is given.
const char* client_version(struct mg_http_message* hm, HttpMethod method, char* buffer, size_t size, size_t* length) {
    if(method == HttpMethodWebSocket) {
        const int got = mg_http_get_var(&hm->query, "x-api-sem-ver", buffer, size);
        if(got <= 0) return nullptr;
        *length = size_t(got);
        return buffer;
    }
    const struct mg_str* header = mg_http_get_header(hm, "X-API-Sem-Ver");
    if(!header) return nullptr;
    *length = header->len;
    return header->buf;
}

bool http_api_root_hdr_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                struct mg_http_message* hm, void* context) {
    auto* ctx = static_cast<ApiRootCtx*>(context);
    const HttpApiAccessStatusEx access = http_api_access_status(ctx, path, method, c, hm);
    if(!HTTP_API_ACCESS_GRANTED(access.status)) {
        mg_http_reply(c, 403, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"Forbidden\"}\n");
        http_api_log_access(c, hm, 403);
        http_connection_finish(c, hm);
        return true;
    }
    char buffer[8];
    size_t length = 0;
    const char* version = client_version(hm, method, buffer, sizeof(buffer), &length);
    const HttpApiVersionVerdict verdict = http_api_version_verdict(version, length, hm->uri);
    if(verdict != HttpApiVersionPass) {
        mg_http_reply(c, int(verdict), HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"%s\"}\n",
                      verdict == HttpApiVersionBadRequest ? "Bad Request" : "Incompatible API version");
        http_api_log_access(c, hm, http_api_extract_status(c));
        http_connection_finish(c, hm);
        return true;
    }
    // A route that takes the connection over (an upload) drops the head from the receive buffer that hm points
    // into, so the access line is made from a copy of the head.
    const std::string head(hm->head.buf, hm->head.len);
    if(!http_handle_headers(path, method, ctx->handlers, c, hm)) return false;
    struct mg_http_message logged;
    if(mg_http_parse(head.data(), head.size(), &logged) > 0)
        http_api_log_access(c, &logged, http_api_extract_status(c));
    return true;
}

bool http_api_root_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                            struct mg_http_message* hm, void* context) {
    auto* ctx = static_cast<ApiRootCtx*>(context);
    if(teko_string_equal_str(path, "access")) {
        if(method == HttpMethodGet || method == HttpMethodPost) {
            http_api_access_callback(ctx, method, c, hm);
        } else if(method == HttpMethodOptions) {
            http_reply_cors_preflight(c, HttpMethodGet | HttpMethodPost);
        } else {
            http_reply_405_method_not_allowed(c, HttpMethodGet | HttpMethodPost, false);
        }
        return true;
    }
    if(teko_string_start_with_str(path, "access/tokens")) {
        if(method == HttpMethodOptions) {
            http_reply_cors_preflight(c, HttpMethodGet | HttpMethodPost | HttpMethodDelete);
            return true;
        }
        TekoString* rest = teko_string_alloc_set(path);
        teko_string_right(rest, strlen("access/tokens"));
        http_api_tokens_callback(ctx, rest, method, c, hm);
        teko_string_free(rest);
        return true;
    }
    return http_handle_request(path, method, ctx->handlers, c, hm);
}

} // namespace

extern "C" {

const HttpHandler http_api_root_handler = {
    .uri = "/api",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {http_api_root_alloc, http_api_root_free, http_api_root_callback, http_api_root_hdr_callback},
};

HttpApiAccessStatusEx http_api_access_status(ApiRootCtx* ctx, const TekoString* path, HttpMethod method,
                                             struct mg_connection* c, struct mg_http_message* hm) {
    teko_check(ctx && path && c && hm);
    HttpApiAccessFacts facts = {};
    char decoded[HTTP_PATH_SIZE];
    const int decoded_length = mg_url_decode(hm->uri.buf, hm->uri.len, decoded, sizeof(decoded), 0);
    // A decoded zero byte would hide what follows it from every check made on the text.
    facts.path_safe = decoded_length > 0 && !memchr(decoded, '\0', size_t(decoded_length)) &&
                      !memmem(decoded, size_t(decoded_length), "..", 2);
    facts.path = teko_string_get_cstr(path);
    facts.method = method;
    const struct mg_str* fetch = mg_http_get_header(hm, "X-kestrin-fetch");
    facts.is_js = fetch && fetch->len == 2 && (fetch->buf[0] | 0x20) == 'j' && (fetch->buf[1] | 0x20) == 's';
    http_connection_context(c)->is_js = facts.is_js;
    // A loopback client that speaks for a peer it does not vouch for (the BLE repeater) is not granted as local.
    facts.from_loopback = !c->rem.is_ip6 && c->rem.ip[0] == 127 && c->rem.ip[1] == 0 && c->rem.ip[2] == 0 &&
                          c->rem.ip[3] == 1 && !network_loopback_port_is_remote(c->rem.port);
    facts.on_usb = local_address_is(c, NetworkNetifUsb);
    memcpy(&facts.remote_address, c->rem.ip, sizeof(facts.remote_address));
    char credential[HTTP_API_CREDENTIAL_LENGTH + 1] = {};
    if(method == HttpMethodWebSocket) {
        const int got = mg_http_get_var(&hm->query, "x-api-token", credential, sizeof(credential));
        if(got <= 0) credential[0] = '\0';
        facts.credential_length = got > 0 ? size_t(got) : 0;
    } else if(const struct mg_str* header = mg_http_get_header(hm, "X-API-Token")) {
        const size_t copied = header->len < HTTP_API_CREDENTIAL_LENGTH ? header->len : HTTP_API_CREDENTIAL_LENGTH;
        memcpy(credential, header->buf, copied);
        credential[copied] = '\0';
        facts.credential_length = header->len;
    }
    facts.credential = credential;
    facts.now = mg_millis();
    return http_api_access_decide(ctx, &facts);
}

bool http_api_is_request_from_js(struct mg_connection* c) {
    return http_connection_context(c)->is_js;
}

int http_api_extract_status(struct mg_connection* c) {
    teko_check(c);
    return http_status_from_buffer(c->send.buf, c->send.len);
}

void http_api_log_access(struct mg_connection* c, struct mg_http_message* hm, int status) {
    teko_check(c && hm);
    const int level = sysctl_get_websrv_accesslog_level();
    HttpApiAccessLogFacts facts = {};
    facts.is_ip6 = c->rem.is_ip6;
    memcpy(facts.ip4, c->rem.ip, sizeof(facts.ip4));
    facts.method = hm->method;
    facts.uri = hm->uri;
    facts.query = hm->query;
    facts.status = status;
    facts.user_agent = mg_http_get_header(hm, "User-Agent");
    facts.request_id = mg_http_get_header(hm, "x-request-id");
    if(!facts.request_id) facts.request_id = mg_http_get_header(hm, "x-trace-id");
    char local_time[DATETIME_TIMESTAMP_TEXT_SIZE] = {};
    if(level >= 3 && teko_record_exists(RECORD_TIME)) {
        auto* time = static_cast<Time*>(teko_record_open(RECORD_TIME));
        const LocalTime now = time_get_local_time(time);
        teko_record_close(RECORD_TIME);
        datetime_format_timestamp(&now, local_time);
        facts.local_time = local_time;
    }
    TekoString* line = teko_string_alloc();
    if(http_api_format_access_line(level, &facts, line)) TEKO_LOG_I(HTTP_API_TAG, "%s", teko_string_get_cstr(line));
    teko_string_free(line);
}

} // extern "C"
