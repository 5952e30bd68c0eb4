/*
 * Lets another thread finish a reply while the connection itself stays with the server thread.
 * http_deferred_alloc hooks the connection's close and wakeup callbacks; http_deferred_complete
 * wakes the server thread, which sends the reply. Both sides hold the record, so a close and a
 * completion may come in either order.
 */
#include "web_server_i.h"

#include <core/check.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

struct HttpDeferred {
    // 0 once the connection is gone; written and read as one word from both threads.
    std::atomic<unsigned long> id;
    // Starts at 2: one holder for the connection, released by its wakeup or its close, and one for
    // the completing thread.
    std::atomic<int> holders;
    struct mg_mgr* mgr;
    HttpDeferredReplyCallback reply;
    void* result;
};

namespace {

void let_go(HttpDeferred* deferred) {
    if(deferred->holders.fetch_sub(1) != 1) return;
    free(deferred->result);
    delete deferred;
}

void clear_callbacks(struct mg_connection* c) {
    ConnectionContext* context = http_connection_context(c);
    context->on_close = nullptr;
    context->on_wakeup = nullptr;
    context->context = nullptr;
}

void deferred_on_wakeup(struct mg_connection* c, const void*, size_t) {
    auto* deferred = static_cast<HttpDeferred*>(http_connection_context(c)->context);
    // Cleared first, so the close that follows this wakeup finds no callback and cannot release
    // the same holder twice.
    clear_callbacks(c);
    deferred->id.store(0);
    deferred->reply(c, deferred->result);
    let_go(deferred);
}

void deferred_on_close(struct mg_connection* c) {
    auto* deferred = static_cast<HttpDeferred*>(http_connection_context(c)->context);
    clear_callbacks(c);
    deferred->id.store(0);
    let_go(deferred);
}

} // namespace

extern "C" {

HttpDeferred* http_deferred_alloc(struct mg_connection* c, size_t result_size, HttpDeferredReplyCallback reply) {
    teko_check(c && reply);
    auto* deferred = new HttpDeferred();
    deferred->result = calloc(1, result_size ? result_size : 1);
    deferred->id.store(c->id);
    deferred->holders.store(2);
    deferred->mgr = c->mgr;
    deferred->reply = reply;
    ConnectionContext* context = http_connection_context(c);
    context->on_close = deferred_on_close;
    context->on_wakeup = deferred_on_wakeup;
    context->context = deferred;
    return deferred;
}

void* http_deferred_result(HttpDeferred* deferred) {
    teko_check(deferred);
    return deferred->result;
}

void http_deferred_complete(HttpDeferred* deferred) {
    teko_check(deferred);
    // The id crosses threads, not the connection pointer: if the connection closes right after
    // this load, the id simply matches nothing.
    const unsigned long id = deferred->id.load();
    if(id != 0) mg_wakeup(deferred->mgr, id, nullptr, 0);
    let_go(deferred);
}

} // extern "C"
