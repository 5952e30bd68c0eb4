// Response heads come from any server the device downloads from. The input drives one socket-less client
// connection: its first byte picks the size of the reads, the rest is what the server sends. What must hold beyond
// "no crash": the head is handed up at most once and ends in its blank line, and afterwards every byte reaches the
// handler raw, in order; a refused head closes the connection.

#include <mg_http.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
uint64_t mg_millis(void) {
    return 0;
}
bool mg_random(void* buf, size_t len) {
    std::memset(buf, 0, len);
    return true;
}
void* mg_try_alloc(size_t size) {
    return std::calloc(1, size);
}
void mg_log_prefix(int, const char*, int, const char*) {}
void mg_log(const char*, ...) {}
}

namespace {

struct Seen {
    int heads = 0;
    size_t head_len = 0;
    std::string raw;
};

void handler(mg_connection* c, int ev, void* ev_data) {
    auto* seen = static_cast<Seen*>(c->fn_data);
    if(ev == MG_EV_HTTP_HDRS) {
        auto* hm = static_cast<mg_http_message*>(ev_data);
        if(++seen->heads > 1 || hm->head.len == 0 || hm->head.len > MG_HTTP_MAX_HEAD) std::abort();
        if(hm->head.buf[hm->head.len - 1] != '\n' || hm->body.len != 0) std::abort();
        seen->head_len = hm->head.len;
    }
    if(ev == MG_EV_READ && c->pfn == nullptr) {
        seen->raw.append(reinterpret_cast<const char*>(c->recv.buf), c->recv.len);
        mg_iobuf_del(&c->recv, 0, c->recv.len);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size == 0) return 0;
    size_t piece = size_t(data[0]) + 1;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    mg_mgr mgr;
    mg_mgr_init(&mgr);
    Seen seen;
    mg_connection* c = mg_wrapfd(&mgr, -1, handler, &seen);
    c->pfn = mg_http_client_protocol;
    for(size_t at = 0; at < input.size() && !c->is_closing; at += piece) {
        size_t n = std::min(piece, input.size() - at);
        mg_iobuf_add(&c->recv, c->recv.len, input.data() + at, n);
        long got = long(n);
        mg_call(c, MG_EV_READ, &got);
    }
    if(seen.heads == 1 && !c->is_closing) {
        // Everything after the head reached the handler, in order.
        if(seen.raw != input.substr(seen.head_len)) std::abort();
    }
    if(seen.heads == 0 && c->recv.len > MG_HTTP_MAX_HEAD + piece) std::abort();
    mg_mgr_free(&mgr);
    return 0;
}
