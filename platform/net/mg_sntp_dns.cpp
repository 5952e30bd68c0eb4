// The SNTP client: one request, the answer that echoes it, then the close.

#include "mg_net.h"

#include <cstring>

namespace {

constexpr size_t kSntpSize = 48;

// The request's transmit timestamp lives in the connection's data area until the answer comes.
struct SntpState {
    unsigned char origin[8];
    bool sent;
};
static_assert(sizeof(SntpState) <= MG_DATA_SIZE);

SntpState* sntp_state(mg_connection* c) {
    return reinterpret_cast<SntpState*>(c->data);
}

void sntp_handler(mg_connection* c, int ev, void*) {
    SntpState* state = sntp_state(c);
    if(ev == MG_EV_CONNECT) {
        mg_sntp_request(c);
    } else if(ev == MG_EV_READ) {
        int64_t ms = state->sent ? mg_sntp_parse(c->recv.buf, c->recv.len, state->origin) : -1;
        mg_iobuf_del(&c->recv, 0, c->recv.len);
        if(ms < 0) {
            MG_DEBUG(("%lu ignoring a datagram that is no answer", c->id));
            return;
        }
        // The user's handler runs after this one: it sees the time with the close already requested.
        c->is_closing = 1;
        if(c->fn != nullptr) c->fn(c, MG_EV_SNTP_TIME, &ms);
    }
}

} // namespace

void mg_sntp_request(struct mg_connection* c) {
    unsigned char request[kSntpSize] = {0};
    request[0] = (0 << 6) | (4 << 3) | 3; // no leap warning, version 4, client
    // A random transmit timestamp: the server echoes it, so a stray or forged datagram does not match.
    mg_random(request + 40, 8);
    SntpState* state = sntp_state(c);
    std::memcpy(state->origin, request + 40, 8);
    state->sent = true;
    mg_send(c, request, sizeof(request));
}

struct mg_connection* mg_sntp_connect(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
    // The protocol handler must be in place before the connection reports CONNECT, which a UDP client with a
    // numeric address does within mg_connect: so the connection is made with the protocol as its handler
    // first.
    struct Bootstrap {
        mg_event_handler_t fn;
        void* fn_data;
    };
    Bootstrap user = {fn, fn_data};
    mg_connection* c = mg_connect(
        mgr, url,
        [](mg_connection* conn, int ev, void* ev_data) {
            if(ev == MG_EV_OPEN) {
                auto* b = static_cast<Bootstrap*>(conn->fn_data);
                conn->pfn = sntp_handler;
                conn->fn = b->fn;
                conn->fn_data = b->fn_data;
                if(conn->fn != nullptr) conn->fn(conn, ev, ev_data);
            }
        },
        &user);
    return c;
}
