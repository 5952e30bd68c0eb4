#pragma once

// The web server "WebSrv": HTTP on port 80 of every interface. Paths under "/api" are the device's API, every
// other path the static web UI under "/assets/www/". Handlers come from constant tables; a request is
// dispatched twice, once its head is in (header stage) and once its whole body is (message stage).
//
// Everything runs on the server's thread; other threads reach a connection only through mg_wakeup with the
// manager of web_srv_get_mgr and the connection's id.

#include <mg_http.h>

#include <core/teko_string.h>
#include <toolbox/semver.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WEB_SERVER_PORT 80u
/** Connections served at once; a new one beyond takes the place of the one idle longest. */
#define WEB_SERVER_MAX_CONNECTIONS 6u

/** A set of methods; a request carries exactly one bit. */
typedef uint32_t HttpMethod;
enum {
    HttpMethodUnknown = 0u,
    HttpMethodGet = 1u,
    HttpMethodHead = 2u,
    HttpMethodPost = 4u,
    HttpMethodPut = 8u,
    HttpMethodDelete = 16u,
    HttpMethodConnect = 32u,
    HttpMethodOptions = 64u,
    HttpMethodTrace = 128u,
    HttpMethodPatch = 256u,
    HttpMethodWebSocket = 512u,
    HttpMethodAny = 0xFFFFFFFFu,
};

typedef enum {
    HttpHandlerCustom = 0,
    HttpHandlerFile = 1,
    HttpHandlerDir = 2,
} HttpHandlerType;

struct mg_http_message;

/** `path` is what follows the handler's prefix, less one leading "/"; true when the handler took the request. */
typedef bool (*HttpHandlerCallback)(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                    struct mg_http_message* hm, void* context);

typedef struct {
    const char* uri; /**< path prefix; "" matches every path */
    HttpMethod method;
    HttpHandlerType type;
    union {
        struct {
            const char* path;
            const char* mime_types_custom; /**< may be null */
            const char* extra_headers; /**< header lines added to every reply, may be null */
        } file;
        struct {
            void* (*ctx_alloc)(void); /**< may be null */
            void (*ctx_free)(void* context);
            HttpHandlerCallback on_request;
            HttpHandlerCallback on_headers; /**< may be null */
        } custom;
    };
} HttpHandler;

typedef struct HttpHandlersList HttpHandlersList;

HttpHandlersList* http_handlers_list_alloc(void);
/** Frees every context through its handler's ctx_free. */
void http_handlers_list_free(HttpHandlersList* list);
/** Pushes at the head: allocates the context of a Custom handler first. */
void http_handler_add(HttpHandlersList* list, const HttpHandler* handler);
/** Adds the rows last first, so the list walks in table order. */
void http_handlers_add_table(HttpHandlersList* list, const HttpHandler* table, size_t count);

/** Header stage over `list`; true when a handler took the headers (or a 405 was sent). */
bool http_handle_headers(const TekoString* path, HttpMethod method, HttpHandlersList* list, struct mg_connection* c,
                         struct mg_http_message* hm);
/** Message stage over `list`; true when a handler took the request. */
bool http_handle_request(const TekoString* path, HttpMethod method, HttpHandlersList* list, struct mg_connection* c,
                         struct mg_http_message* hm);

/** The request's method; GET with "Sec-WebSocket-Key" is HttpMethodWebSocket. */
HttpMethod http_method_from_str(const struct mg_http_message* hm);

/** What the server keeps in a connection's user area. Zero on a new connection; a route that installs callbacks
 * clears them when it is done with the connection. */
typedef struct {
    union {
        struct {
            void (*on_open)(struct mg_connection* c);
            void (*on_message)(struct mg_connection* c, void* ws_message);
        } ws;
        struct {
            void (*on_data)(struct mg_connection* c, struct mg_iobuf* recv);
            void (*on_poll)(struct mg_connection* c);
        } raw;
    };
    void (*on_close)(struct mg_connection* c);
    void (*on_wakeup)(struct mg_connection* c, const void* data, size_t length);
    void* context;
    bool is_js;
} ConnectionContext;

ConnectionContext* http_connection_context(struct mg_connection* c);

#define HTTP_JSON_HEADERS                                                                                              \
    "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\nContent-Type: application/json\r\n"
#define HTTP_JSON_HEADERS_CLOSE HTTP_JSON_HEADERS "Connection: close\r\n"
#define HTTP_CORS_HEADERS "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\n"
#define HTTP_RESULT_OK "{\"result\":\"OK\"}\n"

/** 405 with "Allow:" listing GET, POST, DELETE, PUT of `allowed` (WebSocket shown as GET). */
void http_reply_405_method_not_allowed(struct mg_connection* c, HttpMethod allowed, bool close);
/** 200 with the CORS headers and "Access-Control-Allow-Methods" listing the same names. */
void http_reply_cors_preflight(struct mg_connection* c, HttpMethod allowed);
/** Ends the connection's HTTP life: drops the head, stops parsing, closes once the reply is sent. */
void http_connection_finish(struct mg_connection* c, struct mg_http_message* hm);

/** Turns the connection into a raw upload of the request body into `path` (replaced unless `append`). */
void http_upload_start(struct mg_connection* c, struct mg_http_message* hm, const char* path, bool append);

/** A reply that another thread completes. The route keeps the connection open without replying; the other
 * thread fills the result and completes; the server thread then runs `reply`. Whichever side finishes last
 * frees the record, also when the connection closed first. */
typedef struct HttpDeferred HttpDeferred;
typedef void (*HttpDeferredReplyCallback)(struct mg_connection* c, void* result);

/** On the server thread: installs on_close, on_wakeup and context on `c`; `result` is `result_size` zeroed
 * bytes. */
HttpDeferred* http_deferred_alloc(struct mg_connection* c, size_t result_size, HttpDeferredReplyCallback reply);
void* http_deferred_result(HttpDeferred* deferred);
/** Any registered network thread, once: wakes the server to reply, or only lets go when the connection is gone.
 */
void http_deferred_complete(HttpDeferred* deferred);

/** Service body: thread "WebSrv"; never returns. */
int32_t web_srv_start(void* context);
/** The server's event manager, for other threads' mg_wakeup; null before the server runs. */
struct mg_mgr* web_srv_get_mgr(void);

void web_server_get_api_version_string(TekoString* out);
/** True when `version` is not newer than the API's. */
bool web_server_is_api_version_compatible(const SemVer* version);

/** The access log line of a request, written at the level of the system-control value. */
void http_api_log_access(struct mg_connection* c, struct mg_http_message* hm, int status);
/** The status of the reply queued on the connection, or -1 when none is. */
int http_api_extract_status(struct mg_connection* c);
bool http_api_is_request_from_js(struct mg_connection* c);

#ifdef __cplusplus
}
#endif
