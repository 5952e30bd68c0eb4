#pragma once

// HTTP/1.1 server, WebSocket, file serving over a file-system table, and the text helpers around them (string
// compare, glob match, URL decoding, JSON getters, the formatter with %M and %m).
//
// A listener made by mg_http_listen gives its connections the HTTP protocol handler: a request raises
// MG_EV_HTTP_HDRS once its head is in, before any body byte is taken (a handler that takes the body as a byte
// stream drops the head from recv and clears `pfn`), then MG_EV_HTTP_MSG with head and body. A head above
// MG_HTTP_MAX_HEAD bytes or with more than MG_MAX_HTTP_HEADERS headers, a bad request line or Content-Length,
// a chunked body and a body above MG_HTTP_MAX_BODY that nobody took as a stream are answered with a 4xx and
// "Connection: close", and the connection drains.

#include "mg_net.h"

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Text ----

/** Byte-wise compare, like strcmp; a shorter prefix sorts first. */
int mg_strcmp(struct mg_str a, struct mg_str b);
/** The same, ignoring ASCII case. */
int mg_strcasecmp(struct mg_str a, struct mg_str b);
/** Glob match of the whole text: '?' is any one byte, '*' and '#' any run of bytes (also empty, also '/').
 * `caps` (may be null) gets one entry per wildcard, then an empty entry; it must have room for them. */
bool mg_match(struct mg_str text, struct mg_str pattern, struct mg_str* caps);
/** False when the path has a ".." component (between '/' or '\\') or a NUL byte. */
bool mg_path_is_sane(struct mg_str path);
/** Decodes %XX (and '+' as a blank when `form`) into dst with a terminating NUL; the decoded length, or -1 when
 * an escape is malformed or the result does not fit. */
int mg_url_decode(const char* src, size_t src_len, char* dst, size_t dst_len, int form);
/** Periodic deadline test: true (and the deadline moved one period on, or to now + period when far behind)
 * once `now` reached *expiration; a zero deadline or one more than a period ahead (clock wrap) restarts. */
bool mg_timer_expired(uint64_t* expiration, uint64_t period, uint64_t now);

/** Bytes of the well-formed UTF-8 sequence at the start of `s` (shortest form, no surrogate, at most U+10FFFF),
 * or 0 when there is none. */
size_t mg_utf8_sequence(const unsigned char* s, size_t len);
bool mg_utf8_valid(const unsigned char* s, size_t len);

// ---- Formatter ----

/** Output of one character; `param` is the caller's. */
typedef void (*mg_pfn_t)(char ch, void* param);
/** A %M or %m printer: writes through `out` and takes its own arguments from `args`; returns the bytes written. */
typedef size_t (*mg_pm_t)(mg_pfn_t out, void* param, va_list* args);

/** printf conversions (d i u x X o c s p f e g, flags, width, precision, hh h l ll z j t) plus %M: the next
 * argument is an mg_pm_t called with the rest of the arguments; %m: the same inside double quotes. Returns the
 * bytes written. */
size_t mg_vxprintf(mg_pfn_t out, void* param, const char* format, va_list* args);
size_t mg_xprintf(mg_pfn_t out, void* param, const char* format, ...);
/** Writes at most size-1 bytes and a NUL (when size > 0); returns the full length. */
size_t mg_snprintf(char* buf, size_t size, const char* format, ...);
size_t mg_vsnprintf(char* buf, size_t size, const char* format, va_list* args);
/** A new heap text; null when memory ran out. */
char* mg_mprintf(const char* format, ...);
/** %M printer of a JSON string's inside: arguments (int len, const char* text); len 0 takes strlen. */
size_t mg_print_esc(mg_pfn_t out, void* param, va_list* args);

// ---- JSON getters ----
// Paths: "$" is the whole document, ".key" an object member, "[N]" an array element ("$.a.b[2].c").

#define MG_JSON_INVALID (-1)
#define MG_JSON_TOO_DEEP (-2)
#define MG_JSON_NOT_FOUND (-4)

/** Offset of the value at `path` and its length in *len (may be null); a negative MG_JSON_* otherwise. */
int mg_json_get(struct mg_str json, const char* path, int* len);
/** The value at `path` as its raw text; empty (buf null) when absent or invalid. */
struct mg_str mg_json_get_tok(struct mg_str json, const char* path);
bool mg_json_get_num(struct mg_str json, const char* path, double* value);
bool mg_json_get_bool(struct mg_str json, const char* path, bool* value);
/** A number that fits a long, else `fallback`. */
long mg_json_get_long(struct mg_str json, const char* path, long fallback);
/** A string value, unescaped into a new heap text (the caller frees it); null when absent or not a string. */
char* mg_json_get_str(struct mg_str json, const char* path);
/** Walks the members of an object or the elements of an array (`json` starts with '{' or '['): the first call
 * takes offset 0, each next one the offset the last returned, until it returns 0. `key` (may be null) gets a
 * member's key with its quotes (empty for an array element), `value` (may be null) the raw value. A malformed
 * container ends the walk. */
size_t mg_json_next(struct mg_str json, size_t offset, struct mg_str* key, struct mg_str* value);

// ---- HTTP messages ----

#define MG_MAX_HTTP_HEADERS 30
#define MG_HTTP_MAX_HEAD 8192
#define MG_HTTP_MAX_BODY 65536
/** Replies queued on one connection past which no further pipelined request is served or read. */
#define MG_HTTP_MAX_BACKLOG 16384

struct mg_http_header {
    struct mg_str name; /**< empty: a free slot */
    struct mg_str value;
};

/** Views into the connection's recv buffer, valid during the event. */
struct mg_http_message {
    struct mg_str method; /**< "GET"; for a response the protocol, "HTTP/1.1" */
    struct mg_str uri; /**< the raw path, without the query; for a response the status digits */
    struct mg_str query; /**< after '?', empty without one */
    struct mg_str proto; /**< "HTTP/1.1"; for a response the reason text */
    struct mg_http_header headers[MG_MAX_HTTP_HEADERS];
    struct mg_str body;
    struct mg_str head; /**< request line and headers, the blank line included */
    struct mg_str message; /**< head and body */
};

#define MG_HTTP_PARSE_BAD (-1)
#define MG_HTTP_PARSE_TOO_MANY_HEADERS (-2)

/** Parses a request or response head: its length, 0 while the blank line has not arrived, or a negative
 * MG_HTTP_PARSE_*. body and message cover what follows the head as far as Content-Length says and `len` has. */
int mg_http_parse(const char* buf, size_t len, struct mg_http_message* hm);
/** The first header of that name (ASCII case ignored), or null. */
struct mg_str* mg_http_get_header(struct mg_http_message* hm, const char* name);
/** Decoded value of `name` in a query or form text ("a=1&b=x%20y") into dst: its length, -1 when absent, -2
 * when it is malformed or does not fit (dst is then empty). */
int mg_http_get_var(const struct mg_str* text, const char* name, char* dst, size_t dst_len);
/** Body length by Content-Length: 0 without one, -1 when it is not a plain decimal number. */
long long mg_http_content_length(struct mg_http_message* hm);
/** A response's status code, or 0. */
int mg_http_status(const struct mg_http_message* hm);
/** The usual reason text of a status ("Not Found"). */
const char* mg_http_status_text(int status);

/** A listener on "http://a.b.c.d:port" (or "tcp://...") whose connections speak HTTP; null when the socket
 * cannot be bound. */
struct mg_connection* mg_http_listen(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
/** The HTTP protocol handler that mg_http_listen's connections carry as `pfn`. */
void mg_http_protocol(struct mg_connection* c, int ev, void* ev_data);
/** A client connection to an http:// or https:// URL (its host and port; the path is the caller's to send, see
 * mg_url_uri). Once the response head is in it raises MG_EV_HTTP_HDRS with it (head and headers; body empty),
 * then drops the head from recv and detaches itself, so that the body, including bytes that came with the
 * head, reaches the handler as raw MG_EV_READs in the same read. A head above MG_HTTP_MAX_HEAD or one that is
 * no response is an MG_EV_ERROR. TLS is the caller's, at MG_EV_CONNECT. Null only when no memory was left. */
struct mg_connection* mg_http_connect(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data);
/** The protocol handler that mg_http_connect's connections carry as `pfn` until the response head is in. */
void mg_http_client_protocol(struct mg_connection* c, int ev, void* ev_data);
/** Queues "HTTP/1.1 <status> <reason>", the header block `headers` (lines ending in "\r\n", may be null),
 * Content-Length and the body formatted from `format` (with %M and %m). */
void mg_http_reply(struct mg_connection* c, int status, const char* headers, const char* format, ...);

// ---- Files ----

#define MG_FS_READ 1
#define MG_FS_WRITE 2
#define MG_FS_DIR 4

/** A file-system table; file handles are the table's own. */
struct mg_fs {
    /** MG_FS_* flags of the path, 0 when it does not exist; size and mtime may be null. */
    int (*stat)(const char* path, size_t* size, time_t* mtime);
    /** Calls fn with each entry name of the folder. */
    void (*list)(const char* path, void (*fn)(const char* name, void* userdata), void* userdata);
    /** MG_FS_READ: an existing file; MG_FS_WRITE: read-write, appending, created when missing. Null on failure. */
    void* (*open)(const char* path, int flags);
    void (*close)(void* fd);
    size_t (*read)(void* fd, void* buf, size_t len);
    size_t (*write)(void* fd, const void* buf, size_t len);
    /** From the start of the file. */
    bool (*seek)(void* fd, size_t offset);
    bool (*rename)(const char* from, const char* to);
    bool (*remove)(const char* path);
    /** The folder and every missing level above it. */
    bool (*mkdir)(const char* path);
};

struct mg_http_serve_opts {
    const char* root_dir; /**< folder that mg_http_serve_dir serves */
    const char* extra_headers; /**< header lines added to every reply, or null */
    const char* mime_types; /**< "ext=type,ext=type" before the built-in table; "*=type" for every file */
    const char* page404; /**< file sent with 404 when a path is missing, or null */
    struct mg_fs* fs; /**< required */
};

/** Serves the request's path below root_dir: 400 for a path that does not decode or has a ".." component, 301 to
 * the path with a trailing '/' for a folder, a folder's index.html, page404 (status 404) when neither the file
 * nor a usable ".gz" sibling exists; otherwise as mg_http_serve_file. */
void mg_http_serve_dir(struct mg_connection* c, struct mg_http_message* hm, const struct mg_http_serve_opts* opts);
/** Serves one file: its ".gz" sibling (Content-Encoding: gzip) to a client whose Accept-Encoding names gzip,
 * MIME type by extension, ETag and 304 on If-None-Match, one byte range (206, or 416 when it lies past the end),
 * HEAD without body; the body is read and sent in pieces as the send buffer empties. */
void mg_http_serve_file(struct mg_connection* c, struct mg_http_message* hm, const char* path,
                        const struct mg_http_serve_opts* opts);
/** The MIME type of a file name by its extension (`custom` first, as in mg_http_serve_opts). */
struct mg_str mg_http_mime_type(const char* path, const char* custom);

// ---- WebSocket ----

#define WEBSOCKET_OP_CONTINUE 0
#define WEBSOCKET_OP_TEXT 1
#define WEBSOCKET_OP_BINARY 2
#define WEBSOCKET_OP_CLOSE 8
#define WEBSOCKET_OP_PING 9
#define WEBSOCKET_OP_PONG 10

/** A whole message (fragments joined) or a control frame larger than this closes the connection with 1009. */
#define MG_WS_MAX_MESSAGE 65536

struct mg_ws_message {
    struct mg_str data; /**< unmasked payload, valid during the event */
    uint8_t flags; /**< 0x80 (final) | opcode */
};

/** Answers the upgrade request with 101 and the accept key, the extra header lines formatted from `format` (may
 * be null), and raises MG_EV_WS_OPEN before it returns. A request without "Sec-WebSocket-Key" gets 400. A ping is
 * answered with a pong of its payload and a close with a close, before the handler sees them; a client frame
 * that is not masked, a reserved bit or opcode, a bad fragment sequence or invalid UTF-8 in a text message closes
 * the connection with the fitting status. */
void mg_ws_upgrade(struct mg_connection* c, struct mg_http_message* hm, const char* format, ...);
/** Queues one unmasked frame; returns the frame's size. */
size_t mg_ws_send(struct mg_connection* c, const void* buf, size_t len, int op);

// ---- Hashes used by the protocols ----

/** SHA-1 of `data` into digest[20]. */
void mg_sha1(const void* data, size_t len, unsigned char digest[20]);
/** Base64 of src into dst with a NUL; the text's length, or 0 when it does not fit. */
size_t mg_base64_encode(const unsigned char* src, size_t len, char* dst, size_t dst_len);

#ifdef __cplusplus
}
#endif
