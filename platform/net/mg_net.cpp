/*
 * Runs single-threaded network connections over lwIP sockets, driven by repeated calls to
 * mg_mgr_poll. Connections, timers and pending DNS lookups hang as linked lists on the mg_mgr, and
 * handlers learn of progress through mg_call events. Each poll works out how long to wait, polls
 * the sockets, runs timers and lookups, then reads, tops up streams and writes. Output is normally
 * queued in a buffer and sent by a later write pass. Closing is deferred: code sets is_closing,
 * and the last loop of the poll frees the connection, so pointers stay valid while handlers run.
 */
#include "mg_net.h"

#include "mg_http.h"
#include "mg_internal.h"

// Only the stack's own socket header: the host's poll and fcntl headers would give the flags other values.
#include <lwip/api.h>
#include <lwip/sockets.h>
#include <lwip/sys.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int mg_log_level = MG_LL_ERROR;

void mg_log_set(int level) {
    mg_log_level = level;
}

// ---- Buffers ----

namespace {

constexpr size_t kIoChunk = 256;
constexpr size_t kReadChunk = 1460;
constexpr size_t kUdpMax = 1472;

// Rounds the size up to a multiple of the alignment, 256 when none is set: a request for 300 gives
// (300 + 255) / 256 * 256 = 512. A size of 0 stays 0 and frees the storage. If realloc fails, the
// old buffer and its contents stay as they were.
bool iobuf_resize(mg_iobuf* io, size_t size) {
    size_t align = io->align == 0 ? kIoChunk : io->align;
    size = (size + align - 1) / align * align;
    if(size == io->size) return true;
    if(size == 0) {
        std::free(io->buf);
        io->buf = nullptr;
        io->size = 0;
        return true;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(io->buf, size));
    if(grown == nullptr) return false;
    io->buf = grown;
    io->size = size;
    return true;
}

} // namespace

// Inserts len bytes at offset, shifting the tail up; an offset past the end is pulled back to the
// end, which makes it an append. Null data only opens the gap and counts it in len, as read_conn
// uses it. With 10 bytes held, adding 3 at offset 4 moves 6 bytes from 4 to 7. Returns 0 when
// memory runs out, leaving the contents unchanged.
size_t mg_iobuf_add(struct mg_iobuf* io, size_t offset, const void* data, size_t len) {
    if(offset > io->len) offset = io->len;
    if(io->len + len > io->size && !iobuf_resize(io, io->len + len)) return 0;
    if(len == 0) return 0;
    if(io->len > offset) std::memmove(io->buf + offset + len, io->buf + offset, io->len - offset);
    if(data != nullptr) std::memcpy(io->buf + offset, data, len);
    io->len += len;
    return len;
}

// Removes up to len bytes and returns how many went: with 10 held, deleting 5 at offset 8 removes
// 2. Emptying the buffer also frees its storage, so pointers into buf must not be kept across this
// call.
size_t mg_iobuf_del(struct mg_iobuf* io, size_t offset, size_t len) {
    if(offset > io->len) return 0;
    if(offset + len > io->len) len = io->len - offset;
    if(len == 0) return 0;
    if(io->len > offset + len) std::memmove(io->buf + offset, io->buf + offset + len, io->len - offset - len);
    io->len -= len;
    if(io->len == 0) iobuf_resize(io, 0);
    return len;
}

// Grows capacity without touching len. It copies into a fresh block instead of calling realloc, so
// old and new exist side by side for a moment, and on failure the old one is still intact. Any
// pointer into buf is stale after it grows.
bool mg_iobuf_reserve(struct mg_iobuf* io, size_t size) {
    if(size <= io->size) return true;
    size_t align = io->align == 0 ? kIoChunk : io->align;
    size = (size + align - 1) / align * align;
    auto* grown = static_cast<unsigned char*>(mg_try_alloc(size));
    if(grown == nullptr) return false;
    if(io->len > 0) std::memcpy(grown, io->buf, io->len);
    std::free(io->buf);
    io->buf = grown;
    io->size = size;
    return true;
}

void mg_iobuf_free(struct mg_iobuf* io) {
    std::free(io->buf);
    io->buf = nullptr;
    io->size = io->len = 0;
}

// ---- Connections ----

namespace {

// One outstanding question. It holds the connection's id, not a pointer, because the connection
// may be freed before the answer comes; find_conn then returns null and the lookup is dropped.
struct DnsLookup {
    DnsLookup* next;
    unsigned long conn_id;
    uint16_t txid;
    uint64_t expire;
    char name[128];
};

// Port and address are held in network byte order in mg_addr, so both are copied without
// conversion; mg_connect and mg_listen apply htons before they get here.
sockaddr_in to_sockaddr(const mg_addr& addr) {
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof(sin));
    sin.sin_len = sizeof(sin);
    sin.sin_family = AF_INET;
    sin.sin_port = addr.port;
    std::memcpy(&sin.sin_addr.s_addr, addr.ip, 4);
    return sin;
}

void from_sockaddr(const sockaddr_in& sin, mg_addr* addr) {
    std::memset(addr, 0, sizeof(*addr));
    std::memcpy(addr->ip, &sin.sin_addr.s_addr, 4);
    addr->port = sin.sin_port;
}

void set_nonblocking(int fd) {
    int on = 1;
    lwip_ioctl(fd, FIONBIO, &on);
}

// Reads errno, so it must directly follow the failed socket call. EINPROGRESS is included for a
// non-blocking connect that has only been started.
bool would_block() {
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
}

// calloc leaves all flags, pointers and buffers zero; fd needs -1 because 0 can be a real
// descriptor. New connections go in at the head of the list, so a loop already walking it does not
// meet the ones its handlers create.
mg_connection* alloc_conn(mg_mgr* mgr) {
    auto* c = static_cast<mg_connection*>(std::calloc(1, sizeof(mg_connection)));
    if(c == nullptr) return nullptr;
    c->mgr = mgr;
    c->fd = -1;
    c->id = ++mgr->nextid;
    c->next = mgr->conns;
    mgr->conns = c;
    return c;
}

const mg_socket_ops* g_socket_ops = nullptr;

// The hook must leave the descriptor open, since callers still pass it to lwip_close afterwards,
// in make_room directly or later in free_conn.
void abort_socket(int fd) {
    if(g_socket_ops && g_socket_ops->abort) g_socket_ops->abort(fd);
}

// A connection being closed keeps its slot until the peer closes too, which a peer that never reads never does.
void yield_slot(int fd) {
    if(g_socket_ops && g_socket_ops->yield_slot) g_socket_ops->yield_slot(fd);
}

// Unlinks the connection before reporting CLOSE, so a handler can no longer reach it through the
// list, yet its socket, TLS session and buffers still exist during that event. Only after the
// event are they released. Called from mg_mgr_free and the last loop of mg_mgr_poll; freeing one
// anywhere else would pull it from under a running loop or handler.
void free_conn(mg_connection* c) {
    mg_mgr* mgr = c->mgr;
    for(mg_connection** p = &mgr->conns; *p != nullptr; p = &(*p)->next) {
        if(*p == c) {
            *p = c->next;
            break;
        }
    }
    // Clearing these lets dns_connection open a new resolver when next needed, and makes mg_wakeup
    // return false instead of using freed memory.
    if(mgr->dns4.c == c) mgr->dns4.c = nullptr;
    if(mgr->wakeup == c) mgr->wakeup = nullptr;
    mg_call(c, MG_EV_CLOSE, nullptr);
    if(c->tls_ops != nullptr) c->tls_ops->free(c);
    if(c->stream != nullptr) mg_stream_release(c);
    if(c->fd >= 0) {
        // Listeners and descriptors taken in by mg_wrapfd carry neither flag and are closed
        // without this step.
        if(c->is_accepted || c->is_client) yield_slot(c->fd);
        lwip_close(c->fd);
    }
    mg_iobuf_free(&c->recv);
    mg_iobuf_free(&c->send);
    std::free(c);
}

// CONNECT, and the first flight of a TLS session the handler put on the connection.
void connected(mg_connection* c) {
    mg_call(c, MG_EV_CONNECT, nullptr);
    if(c->is_tls_hs && !c->is_closing) c->tls_ops->handshake(c);
}

// Opens the socket of a client whose remote address is known; reports CONNECT for UDP at once.
void open_client_socket(mg_connection* c) {
    c->fd = lwip_socket(AF_INET, c->is_udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if(c->fd < 0) {
        mg_error(c, "socket: %d", errno);
        return;
    }
    set_nonblocking(c->fd);
    sockaddr_in sin = to_sockaddr(c->rem);
    // For UDP this only fixes the peer, so that write_conn can use a plain send with no address.
    // For TCP it normally ends in EINPROGRESS, and finish_connect completes the job once poll
    // reports the socket.
    int rc = lwip_connect(c->fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    if(rc != 0 && !would_block()) {
        mg_error(c, "connect: %d", errno);
        return;
    }
    sockaddr_in local;
    socklen_t size = sizeof(local);
    if(lwip_getsockname(c->fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) from_sockaddr(local, &c->loc);
    if(c->is_udp || rc == 0) {
        connected(c);
    } else {
        c->is_connecting = 1;
    }
}

void dns_handler(mg_connection* c, int ev, void*);

mg_connection* dns_connection(mg_mgr* mgr) {
    // A resolver connection on its way out (a new server was chosen) is left to close.
    if(mgr->dns4.c != nullptr && !mgr->dns4.c->is_closing) return mgr->dns4.c;
    // The server URL has to hold a numeric address: a host name would take mg_connect into
    // resolve, which comes back here before dns4.c is set.
    mgr->dns4.c = mg_connect(mgr, mgr->dns4.url, dns_handler, nullptr);
    return mgr->dns4.c;
}

mg_connection* find_conn(mg_mgr* mgr, unsigned long id) {
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        if(c->id == id) return c;
    }
    return nullptr;
}

// Registers the lookup, then queues the query on the shared resolver connection; the query leaves
// with that connection's next write. The connection has no socket until dns_handler gets the
// address. If the query cannot be made, the connection is marked closing and the lookup stays
// listed until expire_lookups finds its connection gone.
void resolve(mg_connection* c, const char* name) {
    mg_mgr* mgr = c->mgr;
    auto* lookup = static_cast<DnsLookup*>(std::calloc(1, sizeof(DnsLookup)));
    if(lookup == nullptr) {
        mg_error(c, "DNS: out of memory");
        return;
    }
    std::snprintf(lookup->name, sizeof(lookup->name), "%s", name);
    mg_random(&lookup->txid, sizeof(lookup->txid));
    lookup->conn_id = c->id;
    lookup->expire = mg_millis() + uint64_t(mgr->dnstimeout);
    lookup->next = static_cast<DnsLookup*>(mgr->pending_dns);
    mgr->pending_dns = lookup;
    c->is_resolving = 1;
    mg_connection* dns = dns_connection(mgr);
    unsigned char query[300];
    size_t size = mg_dns_build_query(name, lookup->txid, query, sizeof(query));
    if(dns == nullptr || dns->is_closing || size == 0) {
        mg_error(c, "DNS: cannot ask for %s", name);
        return;
    }
    mg_send(dns, query, size);
}

void remove_lookup(mg_mgr* mgr, DnsLookup* lookup) {
    for(auto** p = reinterpret_cast<DnsLookup**>(&mgr->pending_dns); *p != nullptr; p = &(*p)->next) {
        if(*p == lookup) {
            *p = lookup->next;
            std::free(lookup);
            return;
        }
    }
}

void dns_handler(mg_connection* c, int ev, void*) {
    if(ev != MG_EV_READ) return;
    mg_mgr* mgr = c->mgr;
    // One answer is tried against each pending lookup, told apart by the random txid. The
    // successor is read first because remove_lookup frees the entry.
    for(auto* lookup = static_cast<DnsLookup*>(mgr->pending_dns); lookup != nullptr;) {
        DnsLookup* next = lookup->next;
        uint8_t ip[4];
        if(mg_dns_parse_answer(c->recv.buf, c->recv.len, lookup->txid, ip)) {
            mg_connection* target = find_conn(mgr, lookup->conn_id);
            remove_lookup(mgr, lookup);
            // An answer counts only while the connection still waits for one; otherwise a socket
            // would be opened over an existing state.
            if(target != nullptr && target->is_resolving) {
                target->is_resolving = 0;
                std::memcpy(target->rem.ip, ip, 4);
                mg_call(target, MG_EV_RESOLVE, nullptr);
                // The port was already stored in rem by mg_connect; the answer supplies just the
                // address.
                open_client_socket(target);
            }
        }
        lookup = next;
    }
    mg_iobuf_del(&c->recv, 0, c->recv.len);
}

// Drops lookups whose connection has gone or no longer waits, and fails those past their time.
void expire_lookups(mg_mgr* mgr, uint64_t now) {
    for(auto* lookup = static_cast<DnsLookup*>(mgr->pending_dns); lookup != nullptr;) {
        DnsLookup* next = lookup->next;
        mg_connection* target = find_conn(mgr, lookup->conn_id);
        if(target == nullptr || !target->is_resolving) {
            remove_lookup(mgr, lookup);
        } else if(now >= lookup->expire) {
            char name[sizeof(lookup->name)];
            // The name is copied out because the lookup is freed before mg_error formats its
            // message.
            std::memcpy(name, lookup->name, sizeof(name));
            remove_lookup(mgr, lookup);
            mg_error(target, "DNS timeout for %s", name);
        }
        lookup = next;
    }
}

size_t accepted_count(mg_mgr* mgr) {
    size_t count = 0;
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) count += c->is_accepted && !c->is_closing;
    return count;
}

// The accepted connection that has waited longest for a request, or null when every one is being served.
mg_connection* longest_idle(mg_mgr* mgr) {
    mg_connection* found = nullptr;
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        if(!c->is_accepted || c->is_closing || !c->is_idle) continue;
        // With equal times the first one met wins, which is the newer connection, as the list
        // starts with the latest.
        if(found == nullptr || c->idle_since < found->idle_since) found = c;
    }
    return found;
}

// At the limit the newcomer takes the place of the connection idle longest; with none idle it is refused.
bool make_room(mg_mgr* mgr, int fd) {
    // A limit of 0 means no limit. The newcomer is not in the list yet, so with a limit of 4 it
    // passes while at most 3 are counted.
    if(mgr->max_accepted == 0 || accepted_count(mgr) < mgr->max_accepted) return true;
    mg_connection* idle = longest_idle(mgr);
    if(idle == nullptr) {
        MG_INFO(("connection refused: %zu busy", mgr->max_accepted));
        abort_socket(fd);
        lwip_close(fd);
        return false;
    }
    MG_DEBUG(("%lu closed for a new connection", idle->id));
    // This only marks the connection closing, but accepted_count skips closing ones, so the place
    // is free at once even though the memory goes at the end of the poll.
    mg_reset(idle);
    return true;
}

// A TCP listener accepts one peer per call. Others first finish any TLS handshake, then read until
// the socket has nothing more, raising READ after each piece; a UDP socket takes one datagram per
// call.
void read_conn(mg_connection* c) {
    if(c->is_listening && !c->is_udp) {
        sockaddr_in peer;
        socklen_t size = sizeof(peer);
        int fd = lwip_accept(c->fd, reinterpret_cast<sockaddr*>(&peer), &size);
        if(fd < 0) return;
        if(!make_room(c->mgr, fd)) return;
        mg_connection* a = alloc_conn(c->mgr);
        if(a == nullptr) {
            lwip_close(fd);
            return;
        }
        set_nonblocking(fd);
        a->fd = fd;
        from_sockaddr(peer, &a->rem);
        // The listener may be bound to the wildcard address; the interface a peer came in on is the socket's own.
        sockaddr_in local;
        socklen_t local_size = sizeof(local);
        if(lwip_getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0) {
            from_sockaddr(local, &a->loc);
        } else {
            a->loc = c->loc;
        }
        a->is_accepted = 1;
        // The new connection inherits both handlers from its listener, before OPEN is raised, so
        // they see its events from the first one.
        a->fn = c->fn;
        a->fn_data = c->fn_data;
        a->pfn = c->pfn;
        a->pfn_data = c->pfn_data;
        mg_call(a, MG_EV_OPEN, nullptr);
        mg_call(a, MG_EV_ACCEPT, nullptr);
        mg_http_accepted(a, mg_millis());
        return;
    }
    if(c->is_tls_hs) {
        c->tls_ops->handshake(c);
        if(c->is_tls_hs || c->is_closing) return;
    }
    for(;;) {
        size_t want = c->is_udp ? kUdpMax : kReadChunk;
        // Done afresh on each pass, because the READ handler may have consumed data and so freed
        // the buffer. The add with null data claims the space and the subtraction below gives it
        // back, so len counts only bytes really received while they are written just past it.
        if(!mg_iobuf_reserve(&c->recv, c->recv.len + want) || mg_iobuf_add(&c->recv, c->recv.len, nullptr, want) == 0) {
            mg_error(c, "out of memory");
            return;
        }
        c->recv.len -= want;
        long n;
        if(c->is_udp) {
            sockaddr_in from;
            socklen_t size = sizeof(from);
            n = lwip_recvfrom(c->fd, c->recv.buf + c->recv.len, want, 0, reinterpret_cast<sockaddr*>(&from), &size);
            // The sender is remembered on the connection, which is where mg_send on a UDP listener
            // takes its destination from.
            if(n >= 0) from_sockaddr(from, &c->rem);
        } else if(c->is_tls) {
            n = c->tls_ops->recv(c, c->recv.buf + c->recv.len, want);
            if(n == MG_IO_WAIT) return;
            // A TLS failure or end of session closes the connection without an ERROR event, just
            // as a peer's orderly close does further down.
            if(n == MG_IO_ERR) {
                c->is_closing = 1;
                return;
            }
        } else {
            n = lwip_recv(c->fd, c->recv.buf + c->recv.len, want, 0);
        }
        if(n < 0) {
            if(!would_block()) mg_error(c, "recv: %d", errno);
            return;
        }
        // Zero bytes on TCP means the peer has closed its side; on UDP it is merely an empty
        // datagram, and READ is still raised.
        if(n == 0 && !c->is_udp) {
            c->is_closing = 1;
            return;
        }
        c->recv.len += size_t(n);
        mg_call(c, MG_EV_READ, &n);
        // A datagram is one message: the handler must see each on its own.
        if(c->is_udp || c->is_closing) return;
    }
}

// While the handshake runs, application data stays queued in the send buffer and only handshake
// records move. Afterwards the session may take fewer bytes than offered; just those are removed
// and the rest waits for a later turn.
void write_tls(mg_connection* c) {
    if(c->is_tls_hs) {
        if(c->tls_ops->wants_write(c)) c->tls_ops->handshake(c);
        return;
    }
    if(c->send.len == 0) {
        // What an earlier record left in the session goes out with an empty write.
        if(c->tls_ops->wants_write(c) && c->tls_ops->send(c, nullptr, 0) == MG_IO_ERR) mg_error(c, "TLS send");
        return;
    }
    long n = c->tls_ops->send(c, c->send.buf, c->send.len);
    if(n == MG_IO_WAIT) return;
    if(n == MG_IO_ERR) {
        mg_error(c, "TLS send");
        return;
    }
    mg_iobuf_del(&c->send, 0, size_t(n));
    mg_call(c, MG_EV_WRITE, &n);
}

void write_conn(mg_connection* c) {
    if(c->fd < 0 || c->is_connecting || c->is_resolving) return;
    if(c->is_tls) {
        write_tls(c);
        return;
    }
    if(c->send.len == 0) return;
    long n = lwip_send(c->fd, c->send.buf, c->send.len, 0);
    if(n < 0) {
        if(!would_block()) mg_error(c, "send: %d", errno);
        return;
    }
    // A datagram that did not go whole is dropped whole.
    mg_iobuf_del(&c->send, 0, c->is_udp ? c->send.len : size_t(n));
    mg_call(c, MG_EV_WRITE, &n);
}

bool wants_pollout(mg_connection* c) {
    if(c->is_tls && c->tls_ops->wants_write(c)) return true;
    // Data queued during a handshake does not count, since write_tls would not send it: asking for
    // POLLOUT then would wake the poll again and again with nothing to do.
    return c->send.len > 0 && !c->is_tls_hs;
}

// Poll reports a finished attempt whether it worked or not, so the outcome has to be fetched from
// SO_ERROR. The flag is cleared before the handlers run, letting them see an established
// connection.
void finish_connect(mg_connection* c) {
    int error = 0;
    socklen_t size = sizeof(error);
    lwip_getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &size);
    c->is_connecting = 0;
    if(error != 0) {
        mg_error(c, "connect: %d", error);
        return;
    }
    connected(c);
}

// The clock wraps after 2^32 ms: a due time more than a period ahead is from before the wrap.
void rebase_timers(mg_mgr* mgr, uint64_t now) {
    for(mg_timer* t = mgr->timers; t != nullptr; t = t->next) {
        // With a period of 1000, a due time of 4294967000 and a clock now at 200, the limit is
        // 1200, so the timer is moved to 1200 instead of waiting for most of another wrap.
        if(t->expire > now + t->period_ms) t->expire = now + t->period_ms;
    }
}

void run_timers(mg_mgr* mgr, uint64_t now) {
    rebase_timers(mgr, now);
    for(mg_timer* t = mgr->timers; t != nullptr;) {
        mg_timer* next = t->next;
        if(now >= t->expire) {
            // The next due time counts from now, not from the missed one, so late periods are
            // skipped and not made up: period 100, due at 500, run at 730 gives 830.
            t->expire = now + t->period_ms;
            // Read before the call because the callback may free its own timer, after which t must
            // not be touched.
            bool once = (t->flags & MG_TIMER_REPEAT) == 0;
            t->fn(t->arg);
            if(once) mg_timer_free(&mgr->timers, t);
        }
        t = next;
    }
}

} // namespace

long mg_io_send(struct mg_connection* c, const void* buf, size_t len) {
    long n = lwip_send(c->fd, buf, len, 0);
    if(n < 0) return would_block() ? MG_IO_WAIT : MG_IO_ERR;
    return n;
}

// Folds the socket result into the MG_IO codes. A return of 0, the peer's close, becomes
// MG_IO_ERR, so a positive count is the only success.
long mg_io_recv(struct mg_connection* c, void* buf, size_t len) {
    long n = lwip_recv(c->fd, buf, len, 0);
    if(n < 0) return would_block() ? MG_IO_WAIT : MG_IO_ERR;
    return n == 0 ? MG_IO_ERR : n;
}

// The protocol handler pfn runs before the user's fn, so fn sees the state pfn has left.
void mg_call(struct mg_connection* c, int ev, void* ev_data) {
    if(c->pfn != nullptr) c->pfn(c, ev, ev_data);
    if(c->fn != nullptr) c->fn(c, ev, ev_data);
}

// Aborts TCP connections through the hook, if one is set, and marks them closing; the descriptor
// is closed later by free_conn. UDP sockets and listeners are only marked.
void mg_reset(struct mg_connection* c) {
    if(c->fd >= 0 && !c->is_udp && !c->is_listening) abort_socket(c->fd);
    c->is_closing = 1;
}

// Marks the connection closing before raising ERROR, so the handler already sees it as such. The
// text is cut to 127 characters and lives on this stack frame: a handler that wants to keep it
// must copy it.
void mg_error(struct mg_connection* c, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MG_ERROR(("%lu %s", c->id, text));
    c->is_closing = 1;
    mg_call(c, MG_EV_ERROR, text);
}

// Keeps the pointer, not a copy, so the table must outlive its use. Null turns both hooks off.
void mg_set_socket_ops(const mg_socket_ops* ops) {
    g_socket_ops = ops;
}

// Zeroed settings have a meaning: max_accepted 0 sets no limit and idle_timeout_ms 0 never closes
// idle connections. The DNS timeout is in milliseconds.
void mg_mgr_init(struct mg_mgr* mgr) {
    std::memset(mgr, 0, sizeof(*mgr));
    mgr->dnstimeout = 3000;
}

// Connections go first, so their CLOSE handlers run while the timers still exist. Both loops take
// the head anew each time, because freeing changes it. The mg_mgr itself belongs to the caller.
void mg_mgr_free(struct mg_mgr* mgr) {
    while(mgr->conns != nullptr) free_conn(mgr->conns);
    while(mgr->timers != nullptr) mg_timer_free(&mgr->timers, mgr->timers);
    for(auto* lookup = static_cast<DnsLookup*>(mgr->pending_dns); lookup != nullptr;) {
        DnsLookup* next = lookup->next;
        std::free(lookup);
        lookup = next;
    }
    mgr->pending_dns = nullptr;
}

// Returns null only when memory for the connection runs out. Later failures raise ERROR and return
// a connection already marked closing, which the poll frees. The handler is called before this
// function returns, so it cannot count on the caller having stored the result.
struct mg_connection* mg_connect(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
    mg_connection* c = alloc_conn(mgr);
    if(c == nullptr) return nullptr;
    c->fn = fn;
    c->fn_data = fn_data;
    c->is_client = 1;
    mg_call(c, MG_EV_OPEN, nullptr);
    char scheme[8], host[128];
    uint16_t port = 0;
    if(!mg_url_split(url, scheme, sizeof(scheme), host, sizeof(host), &port)) {
        mg_error(c, "bad URL %s", url == nullptr ? "(none)" : url);
        return c;
    }
    // These names all lead to the same plain TCP connect; https or wss alone sets up no TLS here.
    static const char* const kTcpSchemes[] = {"tcp", "http", "https", "ws", "wss", "mqtt", "mqtts", "ssl", "tls"};
    bool tcp = false;
    for(const char* s : kTcpSchemes) tcp = tcp || std::strcmp(scheme, s) == 0;
    if(std::strcmp(scheme, "udp") == 0) {
        c->is_udp = 1;
    } else if(!tcp) {
        mg_error(c, "unsupported scheme %s", scheme);
        return c;
    }
    if(port == 0) {
        mg_error(c, "bad URL %s", url);
        return c;
    }
    c->rem.port = lwip_htons(port);
    if(mg_aton4(host, &c->rem)) {
        open_client_socket(c);
    } else {
        resolve(c, host);
    }
    return c;
}

// Takes only tcp or udp with a numeric IPv4 address. Every failure returns null with no event
// raised, and the socket, not yet owned by a connection, is closed here.
struct mg_connection* mg_listen(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
    char scheme[8], host[32];
    uint16_t port = 0;
    mg_addr addr;
    if(!mg_url_split(url, scheme, sizeof(scheme), host, sizeof(host), &port) || !mg_aton4(host, &addr)) return nullptr;
    bool udp = std::strcmp(scheme, "udp") == 0;
    if(!udp && std::strcmp(scheme, "tcp") != 0) return nullptr;
    addr.port = lwip_htons(port);
    int fd = lwip_socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if(fd < 0) return nullptr;
    int on = 1;
    lwip_setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sin = to_sockaddr(addr);
    if(lwip_bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0 || (!udp && lwip_listen(fd, 4) != 0)) {
        lwip_close(fd);
        return nullptr;
    }
    set_nonblocking(fd);
    mg_connection* c = alloc_conn(mgr);
    if(c == nullptr) {
        lwip_close(fd);
        return nullptr;
    }
    c->fd = fd;
    c->loc = addr;
    socklen_t size = sizeof(sin);
    // Port 0 lets the stack choose one. Reading it back puts the real port in loc, which mg_wakeup
    // needs to reach its receiver.
    if(lwip_getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &size) == 0) from_sockaddr(sin, &c->loc);
    c->is_listening = 1;
    c->is_udp = udp ? 1 : 0;
    c->fn = fn;
    c->fn_data = fn_data;
    mg_call(c, MG_EV_OPEN, nullptr);
    return c;
}

// Apart from UDP listeners, this only queues: true means the data was copied into the send buffer,
// not that it was sent. False means the buffer could not grow.
bool mg_send(struct mg_connection* c, const void* data, size_t len) {
    if(c->is_udp && c->is_listening) {
        // A UDP listener answers the sender of the last datagram straight away.
        sockaddr_in sin = to_sockaddr(c->rem);
        return lwip_sendto(c->fd, data, len, 0, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == long(len);
    }
    return mg_iobuf_add(&c->send, c->send.len, data, len) == len;
}

namespace {

// Characters go to the send buffer in pieces, not one buffer operation each.
struct SendChunk {
    mg_connection* c;
    char buf[128];
    size_t len;
    bool failed;
};

void flush_chunk(SendChunk* chunk) {
    if(chunk->len > 0 && !mg_send(chunk->c, chunk->buf, chunk->len)) chunk->failed = true;
    chunk->len = 0;
}

// Flushes as soon as the piece is full, so there is always room for the next character. A text of
// 300 characters goes out as 128, 128 and a last 44 flushed by mg_vprintf.
void put_chunk(char ch, void* param) {
    auto* chunk = static_cast<SendChunk*>(param);
    chunk->buf[chunk->len++] = ch;
    if(chunk->len == sizeof(chunk->buf)) flush_chunk(chunk);
}

} // namespace

size_t mg_vprintf(struct mg_connection* c, const char* format, va_list* args) {
    SendChunk chunk{c, {}, 0, false};
    size_t n = mg_vxprintf(put_chunk, &chunk, format, args);
    flush_chunk(&chunk);
    // A single failed piece makes the result 0, though other pieces may already be queued.
    return chunk.failed ? 0 : n;
}

size_t mg_printf(struct mg_connection* c, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = mg_vprintf(c, format, &args);
    va_end(args);
    return n;
}

// Takes over an open descriptor, which free_conn later closes; on null it remains the caller's. It
// must already be non-blocking, since read_conn reads until the socket reports that it would
// block.
struct mg_connection* mg_wrapfd(struct mg_mgr* mgr, int fd, mg_event_handler_t fn, void* fn_data) {
    mg_connection* c = alloc_conn(mgr);
    if(c == nullptr) return nullptr;
    c->fd = fd;
    c->fn = fn;
    c->fn_data = fn_data;
    mg_call(c, MG_EV_OPEN, nullptr);
    return c;
}

// One turn of the loop, waiting at most ms milliseconds; a negative value does not wait. Freeing
// comes last, so whatever is marked closing at any earlier stage is still valid until then and
// gone by the end of the turn.
void mg_mgr_poll(struct mg_mgr* mgr, int ms) {
    uint64_t now = mg_millis();
    size_t count = 0;
    bool urgent = false;
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        if(c->fd >= 0) count++;
        if(c->is_closing || (c->is_draining && c->send.len == 0 && c->stream == nullptr)) urgent = true;
    }
    int64_t timeout = ms < 0 ? 0 : ms;
    rebase_timers(mgr, now);
    for(mg_timer* t = mgr->timers; t != nullptr; t = t->next) {
        int64_t left = t->expire > now ? int64_t(t->expire - now) : 0;
        // The wait shrinks to the nearest deadline: with ms at 1000, a timer due in 40 and a
        // lookup with 3000 left, it is 40.
        if(left < timeout) timeout = left;
    }
    for(auto* lookup = static_cast<DnsLookup*>(mgr->pending_dns); lookup != nullptr; lookup = lookup->next) {
        int64_t left = lookup->expire > now ? int64_t(lookup->expire - now) : 0;
        if(left < timeout) timeout = left;
    }
    if(mgr->idle_timeout_ms > 0) {
        for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
            if(!c->is_idle || c->is_closing) continue;
            const uint64_t due = c->idle_since + mgr->idle_timeout_ms;
            int64_t left = due > now ? int64_t(due - now) : 0;
            if(left < timeout) timeout = left;
        }
    }
    // A connection ready to be freed must not sit through the wait, so the sockets are only
    // checked.
    if(urgent) timeout = 0;

    pollfd small[16];
    pollfd* fds = count <= 16 ? small : static_cast<pollfd*>(std::calloc(count, sizeof(pollfd)));
    if(fds == nullptr) return;
    size_t n = 0;
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        if(c->fd < 0) continue;
        fds[n].fd = c->fd;
        // A backlogged client is not read from, so the stack's window holds it back.
        fds[n].events =
            short((mg_http_is_backlogged(c) ? 0 : POLLIN) | ((c->is_connecting || wants_pollout(c)) ? POLLOUT : 0));
        fds[n].revents = 0;
        n++;
    }
    if(n > 0) {
        lwip_poll(fds, nfds_t(n), int(timeout));
    } else if(timeout > 0) {
        sys_msleep(u32_t(timeout)); // nothing to wait on but time
    }
    // Connections created by the handlers below are not in the poll set and wait for the next turn.
    for(size_t i = 0; i < n; i++) {
        for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
            if(c->fd != fds[i].fd) continue;
            // Hang-ups and errors count as readable, so that the following receive, or
            // finish_connect, picks up the cause.
            c->is_readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            c->is_writable = (fds[i].revents & POLLOUT) != 0;
            break;
        }
    }
    if(fds != small) std::free(fds);

    // The clock is read again because the poll may have slept; deadlines are judged by the time
    // after the wait.
    now = mg_millis();
    run_timers(mgr, now);
    expire_lookups(mgr, now);
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        if(c->is_closing || c->fd < 0) continue;
        if(c->is_connecting && (c->is_writable || c->is_readable)) finish_connect(c);
        if(c->is_readable && !c->is_closing && !c->is_connecting) read_conn(c);
        // A streamed body is topped up before and after the write, so each turn sends a full buffer.
        if(c->stream != nullptr && !c->is_closing) mg_stream_fill(c);
        // Tried even when poll did not report the socket writable, so that replies queued this
        // turn leave at once. A full socket just ends in would_block and the data stays queued.
        if(!c->is_closing) write_conn(c);
        c->is_readable = c->is_writable = 0;
    }
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        // Also resumes the requests a backlog held back once the client has taken its replies.
        if((c->stream != nullptr || c->recv.len > 0) && !c->is_closing) mg_stream_fill(c);
    }
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) mg_call(c, MG_EV_POLL, &now);
    for(mg_connection* c = mgr->conns; c != nullptr; c = c->next) {
        if(c->is_closing || !c->is_accepted) continue;
        // Must follow the reads and writes, so a connection that got a request this turn is judged
        // by its new state before the timeout is applied.
        mg_http_update_idle(c, now);
        if(c->is_idle && now < c->idle_since) c->idle_since = now; // the clock wrapped
        if(c->is_idle && mgr->idle_timeout_ms > 0 && now - c->idle_since >= mgr->idle_timeout_ms) {
            MG_DEBUG(("%lu no request within %llu ms", c->id, (unsigned long long)mgr->idle_timeout_ms));
            mg_reset(c);
        }
    }
    for(mg_connection* c = mgr->conns; c != nullptr;) {
        mg_connection* next = c->next;
        // A draining connection lives on until its send buffer is empty and its stream is
        // finished. The successor is saved first, as free_conn releases c.
        if(c->is_closing || (c->is_draining && c->send.len == 0 && c->stream == nullptr)) free_conn(c);
        c = next;
    }
}

// ---- Timers ----

struct mg_timer* mg_timer_add(struct mg_mgr* mgr, uint64_t milliseconds, unsigned flags, void (*fn)(void*), void* arg) {
    auto* t = static_cast<mg_timer*>(std::calloc(1, sizeof(mg_timer)));
    if(t == nullptr) return nullptr;
    static unsigned long next_id;
    t->id = ++next_id;
    t->period_ms = milliseconds;
    t->flags = flags;
    t->fn = fn;
    t->arg = arg;
    t->expire = (flags & MG_TIMER_RUN_NOW) ? mg_millis() : mg_millis() + milliseconds;
    t->next = mgr->timers;
    mgr->timers = t;
    return t;
}

// Walks the links themselves, so removing the head needs no special case. A timer that is not in
// the list is left alone.
void mg_timer_free(struct mg_timer** head, struct mg_timer* timer) {
    for(mg_timer** p = head; *p != nullptr; p = &(*p)->next) {
        if(*p == timer) {
            *p = timer->next;
            std::free(timer);
            return;
        }
    }
}

// ---- Wake-up ----
// A datagram to the manager's own loopback socket: the connection id, then the data.

namespace {

// Passes the bytes after the id to the connection it names; an id with no connection is dropped
// silently. The data points into the receive buffer, which is emptied right afterwards, so the
// handler must copy what it keeps.
void wakeup_handler(mg_connection* c, int ev, void*) {
    if(ev != MG_EV_READ) return;
    unsigned long id;
    if(c->recv.len >= sizeof(id)) {
        std::memcpy(&id, c->recv.buf, sizeof(id));
        mg_connection* target = find_conn(c->mgr, id);
        if(target != nullptr) {
            struct mg_str data =
                mg_str_n(reinterpret_cast<const char*>(c->recv.buf) + sizeof(id), c->recv.len - sizeof(id));
            mg_call(target, MG_EV_WAKEUP, &data);
        }
    }
    mg_iobuf_del(&c->recv, 0, c->recv.len);
}

} // namespace

bool mg_wakeup_init(struct mg_mgr* mgr) {
    if(mgr->wakeup != nullptr) return true;
    mgr->wakeup = mg_listen(mgr, "udp://127.0.0.1:0", wakeup_handler, nullptr);
    return mgr->wakeup != nullptr;
}

// Uses a short-lived socket of its own and leaves the connection list and buffers alone;
// mg_wakeup_init must have succeeded first. True means the stack took the whole datagram, not that
// the id exists.
bool mg_wakeup(struct mg_mgr* mgr, unsigned long id, const void* data, size_t len) {
    mg_connection* receiver = mgr->wakeup;
    // The receiver reads at most kUdpMax bytes, id included. With a 4-byte id that leaves 1468 for
    // data.
    if(receiver == nullptr || len > kUdpMax - sizeof(id)) return false;
    // Callers' stacks are small: the datagram is built on the heap.
    auto* datagram = static_cast<unsigned char*>(std::malloc(sizeof(id) + len));
    if(datagram == nullptr) return false;
    std::memcpy(datagram, &id, sizeof(id));
    if(len > 0) std::memcpy(datagram + sizeof(id), data, len);
    bool sent = false;
    int fd = lwip_socket(AF_INET, SOCK_DGRAM, 0);
    if(fd >= 0) {
        sockaddr_in sin = to_sockaddr(receiver->loc);
        sent = lwip_sendto(fd, datagram, sizeof(id) + len, 0, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) ==
               long(sizeof(id) + len);
        lwip_close(fd);
    }
    std::free(datagram);
    return sent;
}
