#pragma once

// The networking layer: one event manager per thread that owns connections over lwIP sockets. A connection
// has a receive and a send buffer, an event handler and an optional protocol handler that sees every event
// first (the SNTP and DNS clients are such handlers; HTTP, WebSocket and MQTT will be). Listeners accept
// connections that inherit their handler. Timers and cross-thread wake-ups are served by the same poll.
//
// Everything but mg_wakeup runs on the manager's thread, which registers with the "network" record before its
// first call. The system supplies mg_millis, mg_random, mg_log_prefix and mg_log (the port).

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct mg_str {
    const char* buf;
    size_t len;
};

struct mg_str mg_str(const char* text);
struct mg_str mg_str_n(const char* text, size_t len);

/** IPv4 address in network order in ip[0..3]; port in network order. */
struct mg_addr {
    uint8_t ip[16];
    uint16_t port;
    bool is_ip6;
};

/** Growable byte buffer; `len` bytes of `size` are used. */
struct mg_iobuf {
    unsigned char* buf;
    size_t size;
    size_t len;
    size_t align;
};

/** Inserts at `offset`; returns the bytes added (0 when memory ran out). */
size_t mg_iobuf_add(struct mg_iobuf* io, size_t offset, const void* data, size_t len);
/** Removes `len` bytes at `offset`; returns what was removed. */
size_t mg_iobuf_del(struct mg_iobuf* io, size_t offset, size_t len);
void mg_iobuf_free(struct mg_iobuf* io);

enum {
    MG_EV_ERROR, /**< ev_data: const char* text */
    MG_EV_OPEN, /**< the connection was created */
    MG_EV_POLL, /**< every poll; ev_data: uint64_t* now */
    MG_EV_RESOLVE, /**< the host name was resolved */
    MG_EV_CONNECT, /**< a client connection is established */
    MG_EV_ACCEPT, /**< a listener accepted this connection */
    MG_EV_READ, /**< ev_data: long* bytes added to recv */
    MG_EV_WRITE, /**< ev_data: long* bytes sent */
    MG_EV_CLOSE, /**< the connection is about to be freed */
    MG_EV_SNTP_TIME, /**< ev_data: int64_t* UTC milliseconds since 1970 */
    MG_EV_WAKEUP, /**< ev_data: struct mg_str* the data given to mg_wakeup */
    MG_EV_HTTP_HDRS, /**< a request head arrived, no body byte taken yet; ev_data: struct mg_http_message* */
    MG_EV_HTTP_MSG, /**< the head and the whole body arrived; ev_data: struct mg_http_message* */
    MG_EV_WS_OPEN, /**< the WebSocket upgrade was sent; ev_data: struct mg_http_message* of the request */
    MG_EV_WS_MSG, /**< a whole text or binary message; ev_data: struct mg_ws_message* */
    MG_EV_WS_CTL, /**< a ping, pong or close frame; ev_data: struct mg_ws_message* */
    MG_EV_TLS_HS, /**< the TLS handshake is done */
    MG_EV_MQTT_CMD, /**< any MQTT packet; ev_data: struct mg_mqtt_message* */
    MG_EV_MQTT_MSG, /**< a PUBLISH; ev_data: struct mg_mqtt_message* */
    MG_EV_MQTT_OPEN, /**< the CONNACK; ev_data: int* its reason code */
    MG_EV_USER, /**< first number free for protocols */
};

struct mg_connection;
struct mg_mgr;
typedef void (*mg_event_handler_t)(struct mg_connection* c, int ev, void* ev_data);

/** The record layer a TLS session puts on a connection (mg_tls.h). Application bytes go through `recv` and
 * `send`; the session reaches the socket with mg_io_recv and mg_io_send. */
struct mg_tls_ops {
    /** Moves the handshake on; clears `is_tls_hs` and raises MG_EV_TLS_HS when it is done, mg_error on failure. */
    void (*handshake)(struct mg_connection* c);
    /** Bytes read, or MG_IO_WAIT, or MG_IO_ERR (the peer closed or the session failed). */
    long (*recv)(struct mg_connection* c, void* buf, size_t len);
    /** Bytes of `buf` taken, or MG_IO_WAIT, or MG_IO_ERR. */
    long (*send)(struct mg_connection* c, const void* buf, size_t len);
    /** True while the session holds encrypted bytes the socket did not take. */
    bool (*wants_write)(struct mg_connection* c);
    /** Releases the session with its connection. */
    void (*free)(struct mg_connection* c);
};

#define MG_IO_WAIT (-1L)
#define MG_IO_ERR (-2L)

struct mg_dns {
    const char* url; /**< "udp://a.b.c.d:53" */
    struct mg_connection* c; /**< the open resolver connection, or null */
};

struct mg_timer {
    unsigned long id;
    uint64_t period_ms;
    uint64_t expire;
    unsigned flags;
    void (*fn)(void* arg);
    void* arg;
    struct mg_timer* next;
};

#define MG_TIMER_ONCE 0u
#define MG_TIMER_REPEAT 1u
#define MG_TIMER_RUN_NOW 2u

struct mg_mgr {
    struct mg_connection* conns;
    struct mg_dns dns4;
    int dnstimeout; /**< ms a lookup may take */
    unsigned long nextid;
    void* userdata;
    struct mg_timer* timers;
    struct mg_connection* wakeup; /**< the wake-up receiver, after mg_wakeup_init */
    void* pending_dns; /**< lookups awaiting an answer (internal) */
    /** Accepted connections kept at once (0: no limit). At the limit a new one resets the connection that has
     * waited longest for a request, or is reset itself when every one is being served. */
    size_t max_accepted;
    /** An accepted connection that waits this long for a request (the first, or the next one) is reset; 0:
     * never. */
    uint64_t idle_timeout_ms;
};

// Room for the web server's per-connection state with the host's 64-bit pointers.
#define MG_DATA_SIZE 48

struct mg_connection {
    struct mg_connection* next;
    struct mg_mgr* mgr;
    struct mg_addr loc;
    struct mg_addr rem;
    int fd; /**< lwIP socket, -1 while none */
    unsigned long id;
    struct mg_iobuf recv;
    struct mg_iobuf send;
    mg_event_handler_t fn;
    void* fn_data;
    mg_event_handler_t pfn; /**< protocol handler, called before fn */
    void* pfn_data;
    char data[MG_DATA_SIZE]; /**< free for the protocol handler */
    unsigned is_listening : 1;
    unsigned is_client : 1;
    unsigned is_accepted : 1;
    unsigned is_resolving : 1;
    unsigned is_connecting : 1;
    unsigned is_udp : 1;
    unsigned is_closing : 1; /**< freed at the end of this poll */
    unsigned is_draining : 1; /**< freed once the send buffer is empty */
    unsigned is_readable : 1;
    unsigned is_writable : 1;
    unsigned is_websocket : 1; /**< upgraded: recv holds WebSocket frames */
    unsigned is_http_hdrs : 1; /**< MG_EV_HTTP_HDRS was raised for the request at the start of recv */
    /** A reply body still being produced (a file being served); a draining connection waits for it. */
    void* stream;
    void* tls; /**< the TLS session, with `tls_ops` */
    const struct mg_tls_ops* tls_ops;
    unsigned is_tls : 1;
    unsigned is_tls_hs : 1; /**< the handshake is still running: application bytes wait */
    size_t ws_gathered; /**< bytes of a fragmented WebSocket message gathered at the start of recv */
    unsigned char ws_opcode; /**< opcode of that message */
    /** An accepted HTTP connection that waits for a request head (from `idle_since`, ms); clear while a request
     * is served, and on connections of other protocols. */
    unsigned is_idle : 1;
    unsigned is_awaiting_reply : 1; /**< a request was handed on and nothing is queued for it yet */
    uint64_t idle_since;
};

/** What only the network service does to the stack's side of a socket, since it alone reads the stack's private
 * headers: `abort` resets it (the peer gets a reset and the slot is free at once), `yield_slot` drops it to the
 * lowest priority, so the stack takes its slot back for a newcomer when it has none. The service sets them at
 * its start; without them a close is the plain one. */
struct mg_socket_ops {
    void (*abort)(int fd);
    void (*yield_slot)(int fd);
};
void mg_set_socket_ops(const struct mg_socket_ops* ops);

void mg_mgr_init(struct mg_mgr* mgr);
/** Closes every connection (each gets MG_EV_CLOSE) and frees the timers. */
void mg_mgr_free(struct mg_mgr* mgr);
/** Waits up to `ms` for socket activity or the next timer, then serves events once. */
void mg_mgr_poll(struct mg_mgr* mgr, int ms);

/** Opens a client connection to "udp://host:port" or "tcp://host:port" (or a scheme over TCP: http, https, ws,
 * wss, mqtt, mqtts; TLS is the caller's, at MG_EV_CONNECT); a host name is resolved through the
 * manager's DNS server. Null only when no memory was left; an unusable URL is reported as MG_EV_ERROR. */
struct mg_connection* mg_connect(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
/** Opens a listener on "tcp://a.b.c.d:port" or "udp://a.b.c.d:port"; null when the socket cannot be bound. */
struct mg_connection* mg_listen(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
/** Queues bytes; a UDP connection sends its whole buffer as one datagram. */
bool mg_send(struct mg_connection* c, const void* data, size_t len);
/** Formats with mg_xprintf's conversions (including %M and %m) and queues the text. */
size_t mg_printf(struct mg_connection* c, const char* format, ...);
size_t mg_vprintf(struct mg_connection* c, const char* format, va_list* args);
/** Closes the connection with a reset at once: the stack frees its side without a closing handshake, which a
 * peer that never closes could hold open. */
void mg_reset(struct mg_connection* c);
/** Reports MG_EV_ERROR with the text and closes the connection. */
void mg_error(struct mg_connection* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
/** A connection without a socket (fd -1 only): it sends nothing, and receives what is put into its recv buffer
 * and announced with MG_EV_READ, or wake-ups. */
struct mg_connection* mg_wrapfd(struct mg_mgr* mgr, int fd, mg_event_handler_t fn, void* fn_data);
/** The socket itself, under TLS: bytes moved, MG_IO_WAIT when it would block, MG_IO_ERR when it failed or
 * the peer closed. */
long mg_io_send(struct mg_connection* c, const void* buf, size_t len);
long mg_io_recv(struct mg_connection* c, void* buf, size_t len);
/** Calls the protocol handler, then the user handler. */
void mg_call(struct mg_connection* c, int ev, void* ev_data);

struct mg_timer* mg_timer_add(struct mg_mgr* mgr, uint64_t milliseconds, unsigned flags, void (*fn)(void*), void* arg);
void mg_timer_free(struct mg_timer** head, struct mg_timer* timer);

/** Opens the manager's wake-up receiver; false when its socket cannot be made. */
bool mg_wakeup_init(struct mg_mgr* mgr);
/** From any registered network thread: delivers MG_EV_WAKEUP with a copy of the data to the connection `id`
 * at the manager's next poll. False when the manager has no receiver or the data does not fit one datagram.
 */
bool mg_wakeup(struct mg_mgr* mgr, unsigned long id, const void* data, size_t len);

/** SNTP client: sends one request once the connection is up; a valid answer raises MG_EV_SNTP_TIME and closes
 * the connection, anything else is ignored. */
struct mg_connection* mg_sntp_connect(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
/** Sends (another) request. */
void mg_sntp_request(struct mg_connection* c);
/** UTC milliseconds of a server reply, or -1 when it is no valid reply. `origin` (8 bytes, may be null) must
 * equal the reply's originate timestamp: the request's transmit timestamp that the server echoes. */
int64_t mg_sntp_parse(const unsigned char* data, size_t len, const unsigned char* origin);

/** Parses "scheme://host:port" (port 0 to 65535); false for anything else. host is written as a
 * NUL-terminated text. */
bool mg_url_split(const char* url, char* scheme, size_t scheme_size, char* host, size_t host_size, uint16_t* port);
/** The host of "scheme://host:port/...", possibly empty; its text points into `url`. */
struct mg_str mg_url_host(const char* url);
/** The path and query of "scheme://host:port/path?query#fragment" ("/" when it has neither; a query alone
 * comes without the leading '/'); its text points into `url` or is a constant. */
struct mg_str mg_url_uri(const char* url);
/** The URL's port: the one it names, else its scheme's usual one (http and ws 80, https and wss 443, mqtt 1883,
 * mqtts 8883); 0 when it names none that is valid and the scheme has no usual one. */
uint16_t mg_url_port(const char* url);
/** True for the schemes that run over TLS: https, wss, mqtts, ssl, tls, tcps. */
bool mg_url_is_ssl(const char* url);
/** Dotted IPv4 text into `addr` (ip only). */
bool mg_aton4(const char* text, struct mg_addr* addr);
/** An IPv4 address in dotted form or an IPv6 address in its text form (groups of up to four hex digits, one "::"
 * for a run of zero groups, an IPv4 tail) into `addr` (ip and is_ip6); false for anything else. */
bool mg_aton(struct mg_str str, struct mg_addr* addr);

/** DNS: the query for an A record of `name` with id `txid`; returns its size or 0 when it does not fit. */
size_t mg_dns_build_query(const char* name, uint16_t txid, unsigned char* out, size_t size);
/** The first A record of an answer with id `txid`; false for anything else. */
bool mg_dns_parse_answer(const unsigned char* data, size_t len, uint16_t txid, uint8_t ip[4]);

// Log: levels 1 error, 2 info, 3 debug, 4 verbose.
#define MG_LL_NONE 0
#define MG_LL_ERROR 1
#define MG_LL_INFO 2
#define MG_LL_DEBUG 3
#define MG_LL_VERBOSE 4
extern int mg_log_level;
void mg_log_set(int level);

#define MG_LOG(level, args)                                                                                            \
    do {                                                                                                               \
        if((level) <= mg_log_level) {                                                                                  \
            mg_log_prefix((level), __FILE__, __LINE__, __func__);                                                      \
            mg_log args;                                                                                               \
        }                                                                                                              \
    } while(0)
#define MG_ERROR(args) MG_LOG(MG_LL_ERROR, args)
#define MG_INFO(args) MG_LOG(MG_LL_INFO, args)
#define MG_DEBUG(args) MG_LOG(MG_LL_DEBUG, args)
#define MG_VERBOSE(args) MG_LOG(MG_LL_VERBOSE, args)

// Supplied by the system (the port).
uint64_t mg_millis(void);
bool mg_random(void* buf, size_t len);
/** A zeroed block released with free, or null when the heap cannot hold it now: for what a peer sends, which must
 * never stop the system. */
void* mg_try_alloc(size_t size);
void mg_log_prefix(int level, const char* file, int line, const char* function);
void mg_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
