#pragma once

// A socket-less connection carrying the HTTP protocol handler: bytes go into its receive buffer as a socket
// would deliver them, what it queues is taken from its send buffer as a socket would send it, and the manager's
// poll tops up streamed bodies. Files come from an in-memory table that counts its reads and open handles.

#include <mg_http.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace net_test {

struct MemoryFs {
    std::map<std::string, std::string> files;
    std::vector<std::string> dirs;
    size_t largest_read = 0;
    int open_handles = 0;
    size_t fail_after = SIZE_MAX; // bytes a read may deliver in total before reads fail
    size_t delivered = 0;

    static MemoryFs*& current() {
        static MemoryFs* fs = nullptr;
        return fs;
    }
};

struct MemoryFile {
    std::string* data;
    size_t pos;
};

inline mg_fs* memory_fs(MemoryFs* fs) {
    MemoryFs::current() = fs;
    static mg_fs table = {
        [](const char* path, size_t* size, time_t* mtime) -> int {
            MemoryFs* m = MemoryFs::current();
            for(const auto& dir : m->dirs) {
                if(dir == path) return MG_FS_READ | MG_FS_WRITE | MG_FS_DIR;
            }
            auto it = m->files.find(path);
            if(it == m->files.end()) return 0;
            if(size != nullptr) *size = it->second.size();
            if(mtime != nullptr) *mtime = 1700000000;
            return MG_FS_READ | MG_FS_WRITE;
        },
        [](const char*, void (*)(const char*, void*), void*) {},
        [](const char* path, int) -> void* {
            MemoryFs* m = MemoryFs::current();
            auto it = m->files.find(path);
            if(it == m->files.end()) return nullptr;
            m->open_handles++;
            return new MemoryFile{&it->second, 0};
        },
        [](void* fd) {
            MemoryFs::current()->open_handles--;
            delete static_cast<MemoryFile*>(fd);
        },
        [](void* fd, void* buf, size_t len) -> size_t {
            MemoryFs* m = MemoryFs::current();
            auto* f = static_cast<MemoryFile*>(fd);
            if(len > m->largest_read) m->largest_read = len;
            size_t n = std::min(len, f->data->size() - f->pos);
            if(m->delivered + n > m->fail_after) n = m->fail_after > m->delivered ? m->fail_after - m->delivered : 0;
            std::memcpy(buf, f->data->data() + f->pos, n);
            f->pos += n;
            m->delivered += n;
            return n;
        },
        [](void*, const void*, size_t) -> size_t { return 0; },
        [](void* fd, size_t offset) -> bool {
            auto* f = static_cast<MemoryFile*>(fd);
            if(offset > f->data->size()) return false;
            f->pos = offset;
            return true;
        },
        [](const char*, const char*) { return false; },
        [](const char*) { return false; },
        [](const char*) { return false; },
    };
    return &table;
}

/** Events the user handler saw, with the parts the tests look at. */
struct Event {
    int ev;
    std::string uri, query, body, data;
    uint8_t flags = 0;
};

class HttpConn : public ::testing::Test {
  protected:
    void SetUp() override {
        mg_mgr_init(&mgr_);
        c_ = mg_wrapfd(&mgr_, -1, handler, this);
        c_->pfn = mg_http_protocol;
    }

    void TearDown() override { mg_mgr_free(&mgr_); }

    static void handler(mg_connection* c, int ev, void* ev_data) {
        auto* self = static_cast<HttpConn*>(c->fn_data);
        if(self == nullptr) return;
        Event e{ev, {}, {}, {}, {}};
        if(ev == MG_EV_HTTP_HDRS || ev == MG_EV_HTTP_MSG || ev == MG_EV_WS_OPEN) {
            auto* hm = static_cast<mg_http_message*>(ev_data);
            e.uri.assign(hm->uri.buf, hm->uri.len);
            e.query.assign(hm->query.buf, hm->query.len);
            e.body.assign(hm->body.buf, hm->body.len);
        }
        if(ev == MG_EV_WS_MSG || ev == MG_EV_WS_CTL) {
            auto* wm = static_cast<mg_ws_message*>(ev_data);
            e.data.assign(wm->data.buf, wm->data.len);
            e.flags = wm->flags;
        }
        if(ev != MG_EV_POLL && ev != MG_EV_READ && ev != MG_EV_OPEN) self->events_.push_back(e);
        if(self->on_event_) self->on_event_(c, ev, ev_data);
    }

    /** Delivers `bytes` in pieces of `piece` bytes, one read event each. */
    void feed(const std::string& bytes, size_t piece = SIZE_MAX) {
        for(size_t at = 0; at < bytes.size() && alive(); at += piece) {
            size_t n = std::min(piece, bytes.size() - at);
            mg_iobuf_add(&c_->recv, c_->recv.len, bytes.data() + at, n);
            long got = long(n);
            mg_call(c_, MG_EV_READ, &got);
        }
    }

    /** What the connection sends until nothing more comes: its send buffer, emptied, and polls for streams. */
    std::string sent() {
        std::string out;
        for(int turn = 0; turn < 100000 && alive(); turn++) {
            if(c_->send.len > max_send_) max_send_ = c_->send.len;
            out.append(reinterpret_cast<char*>(c_->send.buf), c_->send.len);
            mg_iobuf_del(&c_->send, 0, c_->send.len);
            if(c_->stream == nullptr) break;
            poll();
        }
        return out;
    }

    /** One manager turn; a draining connection with nothing left to send is freed by it. */
    void poll() {
        if(alive() && c_->is_draining && c_->send.len == 0 && c_->stream == nullptr) c_->fn_data = nullptr;
        mg_mgr_poll(&mgr_, 0);
    }

    bool alive() const { return mgr_.conns != nullptr; }

    std::vector<int> kinds() const {
        std::vector<int> out;
        for(const auto& e : events_) out.push_back(e.ev);
        return out;
    }

    mg_mgr mgr_{};
    mg_connection* c_ = nullptr;
    std::vector<Event> events_;
    std::function<void(mg_connection*, int, void*)> on_event_;
    size_t max_send_ = 0;
};

/** The status line of the first reply in `text`. */
inline std::string status_line(const std::string& text) {
    return text.substr(0, text.find("\r\n"));
}

} // namespace net_test
