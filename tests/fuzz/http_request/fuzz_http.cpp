// Requests and WebSocket frames come from any client on the network. The input drives one socket-less HTTP
// connection: its first byte picks the size of the reads, the rest is what the client sends. Requests are
// answered, served from a small in-memory file table or upgraded by their path; with FUZZ_WS_FRAME the
// connection is upgraded first and the input is WebSocket frames. What must hold beyond "no crash": the receive
// buffer never holds more than one request's limits and a read, every message handed up is within its limit, a
// text message is valid UTF-8, and every file opened is closed again.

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

const std::string kIndex = "<html>fuzz</html>";
std::string g_big;
int g_open = 0;

struct FakeFile {
    const std::string* data;
    size_t pos;
};

const std::string* lookup(const char* path) {
    if(std::strcmp(path, "/www/index.html") == 0 || std::strcmp(path, "/www/index.html.gz") == 0) return &kIndex;
    if(std::strcmp(path, "/www/big.bin") == 0) return &g_big;
    return nullptr;
}

mg_fs g_fs = {
    [](const char* path, size_t* size, time_t* mtime) -> int {
        if(std::strcmp(path, "/www/dir") == 0) return MG_FS_READ | MG_FS_DIR;
        const std::string* f = lookup(path);
        if(f == nullptr) return 0;
        if(size != nullptr) *size = f->size();
        if(mtime != nullptr) *mtime = 1;
        return MG_FS_READ;
    },
    [](const char*, void (*)(const char*, void*), void*) {},
    [](const char* path, int) -> void* {
        const std::string* f = lookup(path);
        if(f == nullptr) return nullptr;
        g_open++;
        return new FakeFile{f, 0};
    },
    [](void* fd) {
        g_open--;
        delete static_cast<FakeFile*>(fd);
    },
    [](void* fd, void* buf, size_t len) -> size_t {
        auto* f = static_cast<FakeFile*>(fd);
        size_t n = std::min(len, f->data->size() - f->pos);
        std::memcpy(buf, f->data->data() + f->pos, n);
        f->pos += n;
        return n;
    },
    [](void*, const void*, size_t) -> size_t { return 0; },
    [](void* fd, size_t offset) -> bool {
        auto* f = static_cast<FakeFile*>(fd);
        if(offset > f->data->size()) return false;
        f->pos = offset;
        return true;
    },
    [](const char*, const char*) { return false; },
    [](const char*) { return false; },
    [](const char*) { return false; },
};

// Written apart from the layer's check, by lead-byte ranges.
bool valid_utf8(const unsigned char* s, size_t len) {
    for(size_t i = 0; i < len;) {
        unsigned char b = s[i];
        if(b < 0x80) {
            i++;
            continue;
        }
        size_t n;
        uint32_t cp;
        if(b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1F;
        } else if(b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0F;
        } else if(b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if(len - i <= n) return false;
        for(size_t k = 1; k <= n; k++) {
            if((s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        if((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

void handler(mg_connection* c, int ev, void* ev_data) {
    if(ev == MG_EV_HTTP_HDRS) {
        auto* hm = static_cast<mg_http_message*>(ev_data);
        if(hm->body.len != 0) abort();
        if(hm->uri.len >= 4 && std::memcmp(hm->uri.buf, "/raw", 4) == 0) {
            mg_iobuf_del(&c->recv, 0, hm->head.len);
            c->pfn = nullptr;
        }
    } else if(ev == MG_EV_HTTP_MSG) {
        auto* hm = static_cast<mg_http_message*>(ev_data);
        if(hm->body.len > MG_HTTP_MAX_BODY || hm->head.len > MG_HTTP_MAX_HEAD) abort();
        char var[33];
        mg_http_get_var(&hm->query, "x-api-token", var, sizeof(var));
        bool flag;
        mg_json_get_bool(hm->body, "$.enable", &flag);
        char* text = mg_json_get_str(hm->body, "$.a[1].b");
        std::free(text);
        if(hm->uri.len >= 3 && std::memcmp(hm->uri.buf, "/ws", 3) == 0) {
            mg_ws_upgrade(c, hm, "X: %s\r\n", "y");
        } else if(hm->uri.len >= 2 && std::memcmp(hm->uri.buf, "/f", 2) == 0) {
            mg_http_message copy = *hm;
            copy.uri = mg_str_n(hm->uri.buf + 2, hm->uri.len - 2);
            mg_http_serve_opts opts = {"/www", "X-Extra: 1\r\n", nullptr, "/www/index.html", &g_fs};
            if(copy.uri.len == 0) copy.uri = mg_str("/");
            mg_http_serve_dir(c, &copy, &opts);
        } else {
            // Length 0 would mean a NUL-terminated text, which a body is not.
            if(hm->body.len > 0) {
                mg_http_reply(c, 200, "", "{\"body\":\"%M\"}", mg_print_esc, int(hm->body.len), hm->body.buf);
            } else {
                mg_http_reply(c, 204, "", "");
            }
        }
    } else if(ev == MG_EV_WS_MSG || ev == MG_EV_WS_CTL) {
        auto* wm = static_cast<mg_ws_message*>(ev_data);
        if(wm->data.len > MG_WS_MAX_MESSAGE) abort();
        if((wm->flags & 0x0F) == WEBSOCKET_OP_TEXT &&
           !valid_utf8(reinterpret_cast<const unsigned char*>(wm->data.buf), wm->data.len)) {
            abort();
        }
        if(ev == MG_EV_WS_MSG) mg_ws_send(c, wm->data.buf, wm->data.len, wm->flags & 0x0F);
    } else if(ev == MG_EV_READ && c->pfn == nullptr) {
        mg_iobuf_del(&c->recv, 0, c->recv.len);
    }
}

void feed(mg_connection* c, const uint8_t* data, size_t size) {
    mg_iobuf_add(&c->recv, c->recv.len, data, size);
    long n = long(size);
    mg_call(c, MG_EV_READ, &n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(g_big.empty()) g_big.assign(20000, 'b');
    if(size == 0) return 0;
    size_t piece = size_t(data[0]) * 8 + 1;
    data++;
    size--;
    mg_mgr mgr;
    mg_mgr_init(&mgr);
    mg_connection* c = mg_wrapfd(&mgr, -1, handler, nullptr);
    c->pfn = mg_http_protocol;
#ifdef FUZZ_WS_FRAME
    static const char kUpgrade[] = "GET /ws HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    feed(c, reinterpret_cast<const uint8_t*>(kUpgrade), sizeof(kUpgrade) - 1);
    if(!c->is_websocket) abort();
#endif
    for(size_t at = 0; at < size && mgr.conns != nullptr; at += piece) {
        size_t n = std::min(piece, size - at);
        feed(c, data + at, n);
        if(c->recv.len > MG_HTTP_MAX_HEAD + MG_HTTP_MAX_BODY + MG_WS_MAX_MESSAGE + piece + 14) abort();
        // The socket took everything; the poll tops up a streamed body.
        mg_iobuf_del(&c->send, 0, c->send.len);
        mg_mgr_poll(&mgr, 0);
    }
    for(int turn = 0; turn < 100 && mgr.conns != nullptr && mgr.conns->stream != nullptr; turn++) {
        mg_iobuf_del(&mgr.conns->send, 0, mgr.conns->send.len);
        mg_mgr_poll(&mgr, 0);
    }
    mg_mgr_free(&mgr);
    if(g_open != 0) abort();
    return 0;
}
