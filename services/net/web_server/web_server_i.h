#pragma once

// The server's inside, for its own files and its tests: the rules that need no connection.

#include "web_server.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HTTP_SERVER_TAG "HttpSrv"
#define HTTP_API_TAG "HttpApi"
/** Decoded paths and file names. */
#define HTTP_PATH_SIZE 128u
#define HTTP_UPLOAD_TIMEOUT_MS 3000u
#define HTTP_WWW_ROOT "/assets/www/"

/** Every event of the server's connections; `fn_data` is the root handler list. */
void http_event_handler(struct mg_connection* c, int ev, void* ev_data);

/** Static files under `root`: the 404 page, 406 for a gzip-only file to a client that refuses gzip, the library's
 * directory server for the rest. */
void http_handle_dir(struct mg_connection* c, struct mg_http_message* hm, const char* root, const char* extra_headers,
                     const char* mime_types);

/** An upload target: a file below "/ext/" outside the API's own credential folders, without "..", "." or empty
 * segments, names that end in a dot or blank, backslash or control character. */
bool http_upload_path_is_allowed(const char* path);

/** The method of a name (any case); Unknown when none matches. */
HttpMethod http_method_from_name(struct mg_str name, bool websocket_key);
/** "GET, POST" ...: the names of `allowed` among GET, POST, DELETE, PUT in that order. */
void http_methods_allow_list(HttpMethod allowed, TekoString* out);
/** The status of a reply at the start of `data`, or -1. */
int http_status_from_buffer(const unsigned char* data, size_t length);

typedef enum {
    HttpApiAccessStatusDenied = 1,
    HttpApiAccessStatusGranted = 2,
    HttpApiAccessStatusGrantedToAll = 6,
    HttpApiAccessStatusGrantedViaUserPassword = 10,
    HttpApiAccessStatusGrantedViaToken = 18,
    HttpApiAccessStatusGrantedViaEndpointAllowList = 34,
    HttpApiAccessStatusGrantedViaNetifAllowList = 66,
    HttpApiAccessStatusMax = 67, /**< undecided */
} HttpApiAccessStatus;

#define HTTP_API_ACCESS_GRANTED(status) ((((unsigned)(status)) & 2u) != 0)
#define HTTP_API_CREDENTIAL_LENGTH 32u

typedef struct {
    HttpApiAccessStatus status;
    char token[HTTP_API_CREDENTIAL_LENGTH + 1]; /**< the key or token presented */
} HttpApiAccessStatusEx;

typedef enum {
    HttpApiAccessMatchTypeExact = 0,
    HttpApiAccessMatchTypePrefix = 1,
} HttpApiAccessMatchType;

typedef struct {
    const char* uri;
    HttpApiAccessMatchType match_type;
    HttpMethod method;
} HttpApiAccess;

/** GrantedViaEndpointAllowList for the first matching row, else Max. */
HttpApiAccessStatus http_api_process_allowlist(const HttpApiAccess* rows, size_t count, const char* path,
                                               HttpMethod method);
extern const HttpApiAccess api_access_allowlist[];
extern const size_t api_access_allowlist_count;
extern const HttpApiAccess js_apps_api_allowlist[];
extern const size_t js_apps_api_allowlist_count;

typedef enum {
    ApiAccessDisabled = 0,
    ApiAccessEnabled = 1,
    ApiAccessKeyRequired = 2,
} ApiAccessMode;

/** Wrong credentials per remote address: after a few failures within a minute, further attempts are refused for
 * a while. */
#define HTTP_API_THROTTLE_FAILURES 5u
#define HTTP_API_THROTTLE_WINDOW_MS 60000u
#define HTTP_API_THROTTLE_BLOCK_MS 300000u
#define HTTP_API_THROTTLE_SLOTS 16u

typedef struct {
    uint32_t address;
    uint32_t failures;
    uint64_t window_start;
    uint64_t blocked_until;
    uint64_t last_seen;
} HttpApiThrottleSlot;

typedef struct {
    HttpApiThrottleSlot slots[HTTP_API_THROTTLE_SLOTS];
} HttpApiThrottle;

/** True while `address` is refused. */
bool http_api_throttle_is_blocked(HttpApiThrottle* throttle, uint32_t address, uint64_t now);
/** Counts a wrong credential; true when this one starts a refusal. */
bool http_api_throttle_record_failure(HttpApiThrottle* throttle, uint32_t address, uint64_t now);

typedef struct ApiTokens ApiTokens;

/** The context of the "/api" row. */
typedef struct {
    HttpHandlersList* handlers;
    ApiAccessMode access_mode;
    TekoString* access_key; /**< digest of the access key; empty when none is held */
    ApiTokens* tokens;
    HttpApiThrottle throttle;
} ApiRootCtx;

/** What the access decision looks at, taken from the connection and the request. */
typedef struct {
    bool path_safe; /**< the request path decodes into 128 bytes without ".." */
    const char* path; /**< after "/api/" */
    HttpMethod method;
    bool is_js;
    bool from_loopback;
    bool on_usb;
    uint32_t remote_address; /**< IPv4 in network order, for the throttle */
    const char* credential; /**< at most 32 characters; may be null */
    size_t credential_length; /**< its full length as presented */
    uint64_t now;
} HttpApiAccessFacts;

HttpApiAccessStatusEx http_api_access_decide(ApiRootCtx* ctx, const HttpApiAccessFacts* facts);

typedef enum {
    HttpApiVersionPass = 0,
    HttpApiVersionBadRequest = 400,
    HttpApiVersionIncompatible = 405,
} HttpApiVersionVerdict;

/** `value` (may be null: no version given) against the API's major version; `uri` is the raw request path. */
HttpApiVersionVerdict http_api_version_verdict(const char* value, size_t length, struct mg_str uri);

typedef struct {
    bool is_ip6;
    uint8_t ip4[4];
    struct mg_str method, uri, query;
    int status;
    const struct mg_str* user_agent; /**< null when absent */
    const struct mg_str* request_id; /**< "x-request-id", else "x-trace-id"; null when absent */
    const char* local_time; /**< ISO 8601 with its offset; used from level 3 on */
} HttpApiAccessLogFacts;

/** False when the line is not written at this level; else the line into `out`. */
bool http_api_format_access_line(int level, const HttpApiAccessLogFacts* facts, TekoString* out);

/** Access key the user sets: 4 to 10 decimal digits. */
bool api_access_key_is_valid(const char* key);
/** The key's digest as 64 lower-case hex digits. */
void api_access_key_digest(const char* key, TekoString* out);

#ifdef __cplusplus
}
#endif
