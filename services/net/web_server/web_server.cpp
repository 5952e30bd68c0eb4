/*
 * Runs the web server on one thread, which sets up the event manager, the handler list and the
 * listening socket, announces the service and then polls forever. http_event_handler receives the
 * library's events for the connections and passes them to the two dispatch stages or to the
 * callbacks a route has stored in ConnectionContext. The state in g_server is never torn down;
 * other threads get at the manager through g_mgr.
 */
#include "http_api/http_api.h"

#include <device_name.h>
#include <discovery.h>
#include <network.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <teko_hal_version.h>

#include <atomic>
#include <cstring>

namespace {

// The longest wait of one poll, in milliseconds. Traffic or an mg_wakeup ends it sooner; on a
// quiet server it decides how late an upload's time-out is noticed.
constexpr int kPollMs = 1000;

struct WebServer {
    HttpHandlersList* handlers;
    struct mg_mgr mgr;
    DeviceName* device_name;
    TekoString* service_name;
    DiscoveryServiceInfo discovery_declaration;
};

WebServer g_server;
std::atomic<struct mg_mgr*> g_mgr{nullptr};

// GET alone: a HEAD or POST that reaches this row gets a 405, and an OPTIONS the preflight reply.
const HttpHandler handlers_root_static = {
    .uri = "",
    .method = HttpMethodGet,
    .type = HttpHandlerDir,
    .file = {HTTP_WWW_ROOT, nullptr, HTTP_CORS_HEADERS},
};

bool web_srv_discovery_txt(uint32_t index, TekoString* out, void* context) {
    auto* server = static_cast<WebServer*>(context);
    if(index == 0) {
        teko_string_set_str(out, "path=/");
        return true;
    }
    if(index == 1) {
        TekoString* name = teko_string_alloc();
        // Read at the time of the call, not at registration, so the entry carries the name the
        // device has then.
        device_name_get(server->device_name, name);
        teko_string_printf(out, "name=%s", teko_string_get_cstr(name));
        teko_string_free(name);
        return true;
    }
    return false;
}

void announce(WebServer* server) {
    // Opened before the service is registered, because web_srv_discovery_txt uses it.
    server->device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
    auto* discovery = static_cast<Discovery*>(teko_record_open(RECORD_DISCOVERY));
    const uint8_t* mac = teko_hal_version_get_usb_mac();
    server->service_name = teko_string_alloc_set_str("kestrin-");
    // Each byte gives two digits with a leading zero, 0x0A for instance "0a", so the suffix has 12
    // characters for any address.
    for(size_t i = 0; i < 6; i++) teko_string_cat_printf(server->service_name, "%02hhx", mac[i]);
    server->discovery_declaration = {};
    // Points into service_name's own buffer, so that string must be neither changed nor freed
    // while the declaration is in use.
    server->discovery_declaration.name = teko_string_get_cstr(server->service_name);
    server->discovery_declaration.service = "_http";
    server->discovery_declaration.txt_callback = web_srv_discovery_txt;
    server->discovery_declaration.transport_type = DiscoveryTransportTypeTcp;
    server->discovery_declaration.port = WEB_SERVER_PORT;
    if(!discovery_add_service(discovery, &server->discovery_declaration, server)) {
        TEKO_LOG_E(HTTP_SERVER_TAG, "Failed to register network discovery service");
    }
}

void reply_overloaded(struct mg_connection* c, struct mg_http_message* hm) {
    mg_http_reply(c, 508, HTTP_JSON_HEADERS, "{\"error\":\"Resource Limit Reached\"}\n");
    // Logged before the finish: hm points into the receive buffer, and http_connection_finish
    // removes the head from it.
    http_api_log_access(c, hm, 508);
    http_connection_finish(c, hm);
}

TekoString* raw_path(struct mg_http_message* hm) {
    TekoString* path = teko_string_alloc();
    // Still percent-encoded and without the query, which the library keeps apart. Prefixes are
    // therefore compared with the raw text, and http_handle_dir does its own decoding. The caller
    // frees the string.
    teko_string_set_strn(path, hm->uri.buf, hm->uri.len);
    return path;
}

} // namespace

extern "C" void http_event_handler(struct mg_connection* c, int ev, void* ev_data) {
    auto* handlers = static_cast<HttpHandlersList*>(c->fn_data);
    ConnectionContext* context = http_connection_context(c);
    switch(ev) {
    case MG_EV_POLL:
        // raw and ws share a union, and on_poll lies where a WebSocket route keeps on_message.
        // Without the is_websocket test, a poll would call that with the wrong arguments.
        if(!c->is_websocket && context->raw.on_poll) context->raw.on_poll(c);
        break;
    case MG_EV_READ:
        if(!c->is_websocket && context->raw.on_data) context->raw.on_data(c, &c->recv);
        break;
    case MG_EV_CLOSE:
        if(context->on_close) context->on_close(c);
        break;
    case MG_EV_HTTP_HDRS: {
        auto* hm = static_cast<struct mg_http_message*>(ev_data);
        // Checked before any handler runs, so an overloaded device spends nothing on routing or on
        // receiving the body.
        if(netstat_is_overloaded(NetstatLogOnOverload)) {
            reply_overloaded(c, hm);
            break;
        }
        TekoString* path = raw_path(hm);
        // The result is not needed: if the parser is still attached afterwards, MG_EV_HTTP_MSG
        // follows once the body is in.
        http_handle_headers(path, http_method_from_str(hm), handlers, c, hm);
        teko_string_free(path);
        break;
    }
    case MG_EV_HTTP_MSG: {
        // A raw or WebSocket route owns the connection now.
        if(context->raw.on_data) break;
        auto* hm = static_cast<struct mg_http_message*>(ev_data);
        TekoString* path = raw_path(hm);
        int status;
        if(http_handle_request(path, http_method_from_str(hm), handlers, c, hm)) {
            // A route that replies later has nothing queued yet, so its line is logged with -1.
            status = http_api_extract_status(c);
        } else {
            mg_http_reply(c, 400, HTTP_JSON_HEADERS, "{\"error\":\"Bad Request\"}\n");
            status = 400;
        }
        teko_string_free(path);
        http_api_log_access(c, hm, status);
        break;
    }
    case MG_EV_WS_OPEN:
        if(context->ws.on_open) context->ws.on_open(c);
        break;
    case MG_EV_WS_MSG:
    case MG_EV_WS_CTL:
        if(context->ws.on_message) context->ws.on_message(c, ev_data);
        break;
    case MG_EV_WAKEUP: {
        const auto* data = static_cast<const struct mg_str*>(ev_data);
        // Null once a route has cleared its callbacks; a late wakeup is then ignored.
        if(context->on_wakeup) context->on_wakeup(c, data->buf, data->len);
        break;
    }
    default:
        break;
    }
}

extern "C" {

int32_t web_srv_start(void*) {
    WebServer* server = &g_server;
    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    mg_mgr_init(&server->mgr);
    // The stack has 16 connection slots for every server and client of the device: this server keeps a few,
    // and a client that sends no request within the upload's time-out gives its slot back.
    server->mgr.max_accepted = WEB_SERVER_MAX_CONNECTIONS;
    server->mgr.idle_timeout_ms = HTTP_UPLOAD_TIMEOUT_MS;
    teko_check(mg_wakeup_init(&server->mgr));
    server->handlers = http_handlers_list_alloc();
    // The order matters: http_handler_add pushes at the head, so the API row added last is tried
    // first. The other way round, the static row's empty prefix would match every path and the API
    // would not be reached.
    http_handler_add(server->handlers, &handlers_root_static);
    http_handler_add(server->handlers, &http_api_root_handler);
    char url[32];
    snprintf(url, sizeof(url), "tcp://0.0.0.0:%u", WEB_SERVER_PORT);
    // The list travels as fn_data, which accepted connections inherit from the listener. A failed
    // listen is logged and the loop runs all the same.
    if(!mg_http_listen(&server->mgr, url, http_event_handler, server->handlers)) {
        TEKO_LOG_E(HTTP_SERVER_TAG, "Failed to listen on port %u", WEB_SERVER_PORT);
    }
    // Published after mg_wakeup_init, since a thread that sees a non-null manager may call
    // mg_wakeup on it right away.
    g_mgr.store(&server->mgr);
    announce(server);
    for(;;) mg_mgr_poll(&server->mgr, kPollMs);
}

struct mg_mgr* web_srv_get_mgr(void) {
    return g_mgr.load();
}

} // extern "C"
