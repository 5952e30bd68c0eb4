/*
 * Keeps the list of request handlers and picks one by path prefix and method. http_handle_headers
 * offers a request to the Custom handlers that want its headers, and http_handle_request later
 * answers it through a callback, a file or a folder. In both, a callback that declines lets the
 * walk move on to the next matching row. The list owns its instances and their contexts, while the
 * handler rows stay with whoever added them.
 */
#include "web_server_i.h"

#include <mongoose_glue.h>

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <cstring>

struct HttpHandlerInstance {
    // Borrowed: just the pointer is stored, so the row has to outlive the list.
    const HttpHandler* handler;
    // Null for File and Dir handlers, and for Custom ones without ctx_alloc.
    void* context;
    HttpHandlerInstance* next;
};

struct HttpHandlersList {
    HttpHandlerInstance* head;
};

static_assert(sizeof(ConnectionContext) <= MG_DATA_SIZE, "the server's state must fit a connection's user area");

namespace {

bool starts_with(const TekoString* path, const char* prefix) {
    return teko_string_start_with_str(path, prefix);
}

// What follows the prefix, less one leading "/".
TekoString* remaining_path(const TekoString* path, const char* prefix) {
    TekoString* rest = teko_string_alloc_set(path);
    // With the prefix "/api", "/api/a/b" becomes "/a/b" here and "a/b" after the next step; a path
    // equal to the prefix leaves an empty string. The caller frees the result.
    teko_string_right(rest, strlen(prefix));
    if(teko_string_start_with_str(rest, "/")) teko_string_right(rest, 1);
    return rest;
}

} // namespace

extern "C" {

ConnectionContext* http_connection_context(struct mg_connection* c) {
    teko_check(c);
    // The state sits inside the connection's own memory, so it needs no allocation and must not be
    // used once the connection is gone.
    return reinterpret_cast<ConnectionContext*>(c->data);
}

HttpHandlersList* http_handlers_list_alloc(void) {
    return static_cast<HttpHandlersList*>(calloc(1, sizeof(HttpHandlersList)));
}

void http_handlers_list_free(HttpHandlersList* list) {
    teko_check(list);
    while(HttpHandlerInstance* instance = list->head) {
        // The head moves on first, since instance->next cannot be read after the free below.
        list->head = instance->next;
        // custom and file share a union, so the type is tested before ctx_free is read; in a File
        // or Dir row that place holds a string pointer.
        if(instance->handler->type == HttpHandlerCustom && instance->handler->custom.ctx_free && instance->context) {
            instance->handler->custom.ctx_free(instance->context);
        }
        free(instance);
    }
    free(list);
}

void http_handler_add(HttpHandlersList* list, const HttpHandler* handler) {
    teko_check(list && handler && handler->uri);
    auto* instance = static_cast<HttpHandlerInstance*>(calloc(1, sizeof(HttpHandlerInstance)));
    instance->handler = handler;
    if(handler->type == HttpHandlerCustom && handler->custom.ctx_alloc) instance->context = handler->custom.ctx_alloc();
    instance->next = list->head;
    list->head = instance;
}

void http_handlers_add_table(HttpHandlersList* list, const HttpHandler* table, size_t count) {
    teko_check(table || count == 0);
    // With three rows this adds table[2], table[1], table[0], which leaves table[0] at the head.
    // Counting down to 1 and subtracting inside keeps the unsigned index from wrapping.
    for(size_t i = count; i > 0; i--) http_handler_add(list, &table[i - 1]);
}

HttpMethod http_method_from_str(const struct mg_http_message* hm) {
    teko_check(hm);
    // The header's presence is what counts: the returned pointer turns into a bool, and the key
    // itself is not looked at.
    return http_method_from_name(hm->method,
                                 mg_http_get_header(const_cast<struct mg_http_message*>(hm), "Sec-WebSocket-Key"));
}

void http_connection_finish(struct mg_connection* c, struct mg_http_message* hm) {
    teko_check(c && hm);
    // The head is at the start of the buffer while the headers are being handled.
    mg_iobuf_del(&c->recv, 0, hm->head.len);
    // With the parser detached, body bytes that still arrive cannot be taken for a new request.
    // Callers queue their reply beforehand, because a draining connection closes once its send
    // buffer is empty.
    c->pfn = nullptr;
    c->is_draining = 1;
}

void http_reply_405_method_not_allowed(struct mg_connection* c, HttpMethod allowed, bool close) {
    TekoString* names = teko_string_alloc();
    http_methods_allow_list(allowed, names);
    TekoString* headers = teko_string_alloc_printf("%sAllow: %s\r\n%s", HTTP_JSON_HEADERS, teko_string_get_cstr(names),
                                                   close ? "Connection: close\r\n" : "");
    mg_http_reply(c, 405, teko_string_get_cstr(headers), "{\"error\":\"Method Not Allowed\"}\n");
    teko_string_free(headers);
    teko_string_free(names);
}

void http_reply_cors_preflight(struct mg_connection* c, HttpMethod allowed) {
    TekoString* names = teko_string_alloc();
    http_methods_allow_list(allowed, names);
    TekoString* headers = teko_string_alloc_printf("%sAccess-Control-Allow-Methods: %s\r\n", HTTP_CORS_HEADERS,
                                                   teko_string_get_cstr(names));
    mg_http_reply(c, 200, teko_string_get_cstr(headers), "%s", "");
    teko_string_free(headers);
    teko_string_free(names);
}

bool http_handle_headers(const TekoString* path, HttpMethod method, HttpHandlersList* list, struct mg_connection* c,
                         struct mg_http_message* hm) {
    teko_check(path && list && c && hm);
    for(HttpHandlerInstance* instance = list->head; instance; instance = instance->next) {
        const HttpHandler* handler = instance->handler;
        // File and Dir rows have no header stage; they wait for http_handle_request.
        if(handler->type != HttpHandlerCustom || !handler->custom.on_headers) continue;
        if(!starts_with(path, handler->uri)) continue;
        if(method != HttpMethodUnknown && (handler->method & method)) {
            TekoString* rest = remaining_path(path, handler->uri);
            const bool taken = handler->custom.on_headers(rest, method, c, hm, instance->context);
            // The string lives just for the call, so a callback that works on later has to copy
            // what it needs from it.
            teko_string_free(rest);
            if(taken) return true;
            continue;
        }
        // Left to the message stage, where http_handle_request sends the preflight reply.
        if(method == HttpMethodOptions) continue;
        // The body may not have arrived yet, so the reply announces the close and the connection
        // is given up rather than kept for another request.
        http_reply_405_method_not_allowed(c, handler->method, true);
        http_connection_finish(c, hm);
        return true;
    }
    return false;
}

bool http_handle_request(const TekoString* path, HttpMethod method, HttpHandlersList* list, struct mg_connection* c,
                         struct mg_http_message* hm) {
    teko_check(path && list && c && hm);
    for(HttpHandlerInstance* instance = list->head; instance; instance = instance->next) {
        const HttpHandler* handler = instance->handler;
        if(!starts_with(path, handler->uri)) continue;
        // Unknown is 0, so no mask can accept it, not even HttpMethodAny.
        if(method == HttpMethodUnknown) {
            http_reply_405_method_not_allowed(c, handler->method, false);
            return true;
        }
        // The first row whose prefix matches settles a wrong method; later rows are not tried. A
        // row for GET and PUT has the mask 1 | 8 = 9, so a POST gives 9 & 4 = 0 and a 405 that
        // allows "GET, PUT".
        if(!(handler->method & method)) {
            if(method == HttpMethodOptions) {
                http_reply_cors_preflight(c, handler->method);
            } else {
                http_reply_405_method_not_allowed(c, handler->method, false);
            }
            return true;
        }
        bool taken = false;
        TekoString* rest = remaining_path(path, handler->uri);
        switch(handler->type) {
        case HttpHandlerCustom:
            teko_check(handler->custom.on_request);
            taken = handler->custom.on_request(rest, method, c, hm, instance->context);
            break;
        case HttpHandlerFile: {
            struct mg_http_serve_opts opts = {};
            opts.mime_types = handler->file.mime_types_custom;
            opts.extra_headers = handler->file.extra_headers;
            opts.fs = http_fs_get();
            mg_http_serve_file(c, hm, handler->file.path, &opts);
            taken = true;
            break;
        }
        case HttpHandlerDir:
            http_handle_dir(c, hm, handler->file.path, handler->file.extra_headers, handler->file.mime_types_custom);
            taken = true;
            break;
        default:
            teko_crash("unknown handler type");
        }
        teko_string_free(rest);
        if(taken) return true;
    }
    return false;
}

} // extern "C"
