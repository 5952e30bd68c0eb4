// The HTTP/1.1 server side: the protocol handler that cuts requests out of the receive buffer, replies, file
// serving over a file-system table with a body streamed as the send buffer empties, and WebSocket frames.

#include "mg_http.h"
#include "mg_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns bytes in a connection's recv buffer into handler events, and the handler's answers into
// bytes in send. http_pump raises MG_EV_HTTP_HDRS for a head, waits for the body, raises
// MG_EV_HTTP_MSG and removes the request; after an upgrade it hands recv to ws_pump, which works
// through frames. A served file becomes a FileStream in c->stream that fill reads in pieces, and
// the pump takes no further request until it is gone. Flags on the connection keep the state
// between reads, so a pump can return on incomplete input and resume later. The client side parses
// one response head, then detaches itself.
constexpr size_t kStreamChunk = 4096;
constexpr size_t kPathMax = 256;

// Refusals of the layer itself: the request cannot be read on, so the connection ends after the reply.
void refuse(mg_connection* c, int status) {
    // Queues the reply first, then empties recv and sets is_draining, so the error text still goes
    // out while nothing more of the input is parsed. Views that a parsed message holds into recv
    // are dead after this, which is why callers return at once.
    MG_DEBUG(("%lu HTTP %d", c->id, status));
    mg_http_reply(c, status, "Connection: close\r\n", "%s\n", mg_http_status_text(status));
    mg_iobuf_del(&c->recv, 0, c->recv.len);
    c->is_http_hdrs = 0;
    c->is_draining = 1;
}

bool header_is(mg_http_message* hm, const char* name, const char* value) {
    struct mg_str* v = mg_http_get_header(hm, name);
    return v != nullptr && mg_strcasecmp(*v, mg_str(value)) == 0;
}

void ws_pump(mg_connection* c);
bool fill(mg_connection* c);

// Finds the word anywhere in the value, so "close" is seen in "Upgrade, Close" too. A null value
// (header absent) ends the loop before its first step and gives false.
bool contains_nocase(const struct mg_str* value, const char* word) {
    size_t n = std::strlen(word);
    for(size_t i = 0; value != nullptr && i + n <= value->len; i++) {
        if(mg_strcasecmp(mg_str_n(value->buf + i, n), mg_str_n(word, n)) == 0) return true;
    }
    return false;
}

// "Connection: close", or HTTP/1.0 without "keep-alive".
bool wants_close(mg_http_message* hm) {
    struct mg_str* value = mg_http_get_header(hm, "Connection");
    if(contains_nocase(value, "close")) return true;
    return mg_strcmp(hm->proto, mg_str("HTTP/1.0")) == 0 && !contains_nocase(value, "keep-alive");
}

// Serves every whole request at the start of recv, in order; stops while a reply body is still streaming so
// that pipelined replies keep their order.
void http_pump(mg_connection* c) {
    // The conditions are checked again on each pass because a handler called below may replace
    // pfn, close or drain the connection, or upgrade it to WebSocket.
    while(c->pfn == mg_http_protocol && !c->is_closing) {
        if(c->is_draining) {
            mg_iobuf_del(&c->recv, 0, c->recv.len);
            return;
        }
        if(c->is_websocket) {
            ws_pump(c);
            return;
        }
        // A client that sends requests without reading the replies would otherwise fill the heap.
        if(c->stream != nullptr || c->recv.len == 0 || mg_http_is_backlogged(c)) return;
        mg_http_message hm;
        const char* buf = reinterpret_cast<const char*>(c->recv.buf);
        int head = mg_http_parse(buf, c->recv.len, &hm);
        // A head of 0 means incomplete, so the bytes stay in recv and the next read parses them
        // again from the start. The size limit bounds how much a head that never ends can gather.
        if(head == 0) {
            if(c->recv.len > MG_HTTP_MAX_HEAD) refuse(c, 431);
            return;
        }
        if(head < 0 || size_t(head) > MG_HTTP_MAX_HEAD) {
            refuse(c, head == MG_HTTP_PARSE_BAD ? 400 : 431);
            return;
        }
        long long length = mg_http_content_length(&hm);
        // A non-zero status means the first line parsed as a response, which a server does not
        // accept as a request.
        if(mg_http_status(&hm) != 0 || length < 0) {
            refuse(c, 400);
            return;
        }
        // Only Content-Length bodies: a chunked request would otherwise be read as its first bytes.
        if(mg_http_get_header(&hm, "Transfer-Encoding") != nullptr) {
            refuse(c, 411);
            return;
        }
        // A body may need many reads, and each one comes back through here with the same head at
        // the start of recv. is_http_hdrs keeps MG_EV_HTTP_HDRS to one per request; it is cleared
        // when the request ends or is given up.
        if(!c->is_http_hdrs) {
            c->is_http_hdrs = 1;
            c->is_idle = 0;
            bool expects = header_is(&hm, "Expect", "100-continue");
            // The queue length before the call shows whether the handler has already answered. If
            // it has, an interim 100 Continue after its reply would be read as part of the wrong
            // response.
            size_t queued = c->send.len;
            hm.body = mg_str_n(buf + head, 0);
            hm.message = hm.head;
            mg_call(c, MG_EV_HTTP_HDRS, &hm);
            if(expects && c->send.len == queued && !c->is_draining && !c->is_closing) {
                mg_printf(c, "HTTP/1.1 100 Continue\r\n\r\n");
            }
            // Taken as a byte stream, refused, or closing: the request is no longer ours.
            if(c->pfn != mg_http_protocol || c->is_draining || c->is_closing) {
                c->is_http_hdrs = 0;
                return;
            }
            // The handler upgraded on the head alone. Once the head is removed, recv starts at the
            // first WebSocket frame, and the next pass gives it to ws_pump.
            if(c->is_websocket) {
                mg_iobuf_del(&c->recv, 0, size_t(head));
                c->is_http_hdrs = 0;
                continue;
            }
            // The message was narrowed to the bare head for the event and the handler had access
            // to it and to recv, so both the buffer pointer and the message are taken afresh
            // before the body is dealt with.
            buf = reinterpret_cast<const char*>(c->recv.buf);
            head = mg_http_parse(buf, c->recv.len, &hm);
        }
        // Checked after MG_EV_HTTP_HDRS on purpose: a handler that takes the connection over
        // there, by replacing pfn, can receive a body larger than this limit as a stream.
        if(length > MG_HTTP_MAX_BODY) {
            refuse(c, 413);
            return;
        }
        size_t total = size_t(head) + size_t(length);
        // The whole body is held at once: a heap that cannot take it refuses the request, not the system.
        if(!mg_iobuf_reserve(&c->recv, total)) {
            refuse(c, 413);
            return;
        }
        // The head stays in recv while the body is incomplete. With a 200-byte head and
        // Content-Length 1000, total is 1200, and reads return here until recv holds that many
        // bytes.
        if(c->recv.len < total) return;
        // Read from the headers before the handler runs, since the message points into recv and
        // the handler may change what is there.
        bool close_after = wants_close(&hm);
        size_t queued = c->send.len;
        mg_call(c, MG_EV_HTTP_MSG, &hm);
        c->is_http_hdrs = 0;
        // Answered later from another thread: served until that reply is queued.
        if(c->send.len == queued && c->stream == nullptr) c->is_awaiting_reply = 1;
        // A reply given now ends the connection the client wants closed; one still pending leaves it open.
        if(close_after && !c->is_websocket && (c->send.len > queued || c->stream != nullptr)) c->is_draining = 1;
        if(c->pfn != mg_http_protocol || c->is_closing) return;
        // Removes exactly this request, so a pipelined one behind it moves to the start of recv
        // and is parsed next. Until here the handler's message was still backed by these bytes.
        mg_iobuf_del(&c->recv, 0, total);
    }
}

// ---- Replies ----

struct Body {
    // Owned by mg_http_reply, which frees it after the bytes were queued. A failed realloc leaves
    // the old block here, so it is still released.
    char* buf;
    size_t size;
    size_t len;
    bool failed;
};

// Called once per formatted character. The buffer doubles from 256 (512, 1024 and so on), which
// keeps reallocations few; after a failure the remaining characters are dropped, as the formatter
// cannot be stopped from here.
void put_body(char ch, void* param) {
    auto* b = static_cast<Body*>(param);
    if(b->failed) return;
    if(b->len == b->size) {
        size_t size = b->size == 0 ? 256 : b->size * 2;
        auto* grown = static_cast<char*>(std::realloc(b->buf, size));
        if(grown == nullptr) {
            b->failed = true;
            return;
        }
        b->buf = grown;
        b->size = size;
    }
    b->buf[b->len++] = ch;
}

} // namespace

// The body is formatted into memory before the head is written because Content-Length must be
// known first. If memory runs out the reply goes out with its status and an empty body, so length
// and content still agree. Lines in headers must each end in CRLF, as Content-Length follows them
// directly.
void mg_http_reply(struct mg_connection* c, int status, const char* headers, const char* format, ...) {
    Body body{nullptr, 0, 0, false};
    va_list args;
    va_start(args, format);
    mg_vxprintf(put_body, &body, format, &args);
    va_end(args);
    if(body.failed) body.len = 0;
    mg_printf(c, "HTTP/1.1 %d %s\r\n%sContent-Length: %zu\r\n\r\n", status, mg_http_status_text(status),
              headers == nullptr ? "" : headers, body.len);
    if(body.len > 0) mg_send(c, body.buf, body.len);
    std::free(body.buf);
}

struct mg_connection* mg_http_listen(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
    // "http://host:port" is a TCP listener; TLS is not served here.
    char tcp[64];
    if(url != nullptr && std::strncmp(url, "http://", 7) == 0) {
        // A result of sizeof(tcp) or more means the text was cut, and a cut address could name
        // another port, so no listener is opened.
        if(mg_snprintf(tcp, sizeof(tcp), "tcp://%s", url + 7) >= sizeof(tcp)) return nullptr;
        url = tcp;
    }
    mg_connection* c = mg_listen(mgr, url, fn, fn_data);
    if(c != nullptr) c->pfn = mg_http_protocol;
    return c;
}

void mg_http_protocol(struct mg_connection* c, int ev, void*) {
    // The listener carries this handler so that accepted connections inherit it; it has no request
    // bytes of its own.
    if(c->is_listening) return;
    if(ev == MG_EV_READ) http_pump(c);
}

// ---- Files ----

namespace {

// State of a reply body in progress, owned by c->stream. The file stays open until
// mg_stream_release closes it and frees this block, and remaining counts the promised bytes not
// yet read into send.
struct FileStream {
    mg_fs* fs;
    void* fd;
    uint64_t remaining;
};

struct Range {
    uint64_t start;
    uint64_t end; // inclusive
};

enum RangeResult { RangeNone, RangeOk, RangeUnsatisfiable };

// One "bytes=" range; several, or anything malformed, are served as the whole file.
RangeResult parse_range(struct mg_str value, uint64_t size, Range* range) {
    if(value.len < 6 || std::memcmp(value.buf, "bytes=", 6) != 0) return RangeNone;
    struct mg_str ranges = mg_str_n(value.buf + 6, value.len - 6);
    if(std::memchr(ranges.buf, ',', ranges.len) != nullptr) return RangeNone;
    const char* dash = static_cast<const char*>(std::memchr(ranges.buf, '-', ranges.len));
    if(dash == nullptr) return RangeNone;
    // Up to 18 digits keep the value far below the uint64_t limit, so the multiplication cannot
    // overflow. Longer numbers count as malformed.
    auto number = [](const char* p, size_t n, uint64_t* out) {
        if(n == 0 || n > 18) return false;
        uint64_t v = 0;
        for(size_t i = 0; i < n; i++) {
            if(p[i] < '0' || p[i] > '9') return false;
            v = v * 10 + uint64_t(p[i] - '0');
        }
        *out = v;
        return true;
    };
    size_t first_len = size_t(dash - ranges.buf);
    size_t last_len = ranges.len - first_len - 1;
    uint64_t first = 0, last = 0;
    bool has_first = number(ranges.buf, first_len, &first);
    bool has_last = number(dash + 1, last_len, &last);
    if((first_len > 0 && !has_first) || (last_len > 0 && !has_last) || (!has_first && !has_last)) return RangeNone;
    // A suffix range: "bytes=-500" of a 1200-byte file gives 700 to 1199. A suffix longer than the
    // file starts at 0, while a suffix of zero bytes or an empty file has nothing to send.
    if(!has_first) {
        // The last N bytes.
        if(last == 0 || size == 0) return RangeUnsatisfiable;
        range->start = last >= size ? 0 : size - last;
        range->end = size - 1;
        return RangeOk;
    }
    if(has_last && last < first) return RangeNone;
    if(first >= size) return RangeUnsatisfiable;
    range->start = first;
    // An end past the file is cut to its last byte: "bytes=10-99" of 50 bytes gives 10 to 49. size
    // is at least 1 here, because first was found to be below it.
    range->end = has_last && last < size ? last : size - 1;
    return RangeOk;
}

// True when the If-None-Match list names this tag (or "*").
bool etag_matches(struct mg_str list, const char* etag) {
    size_t n = std::strlen(etag);
    if(list.len == 1 && list.buf[0] == '*') return true;
    for(size_t i = 0; i + n <= list.len; i++) {
        if(std::memcmp(list.buf + i, etag, n) == 0) return true;
    }
    return false;
}

const char* extra(const mg_http_serve_opts* opts) {
    return opts->extra_headers == nullptr ? "" : opts->extra_headers;
}

// Chooses between the file and its ".gz" twin, answers conditional and range requests, and queues
// the head before any body byte. The status is 200 for a normal file or 404 for an error page;
// conditions and ranges apply at 200 alone, so an error page goes out whole.
void serve(mg_connection* c, mg_http_message* hm, const char* path, const mg_http_serve_opts* opts, int status) {
    mg_fs* fs = opts->fs;
    if(fs == nullptr) {
        mg_http_reply(c, 500, extra(opts), "No file system\n");
        return;
    }
    struct mg_str* accept = mg_http_get_header(hm, "Accept-Encoding");
    bool gzip_ok = accept != nullptr && mg_match(*accept, mg_str("*gzip*"), nullptr);
    char gz[kPathMax + 3];
    bool gzip = false;
    size_t size = 0;
    time_t mtime = 0;
    int flags = 0;
    if(gzip_ok && mg_snprintf(gz, sizeof(gz), "%s.gz", path) < sizeof(gz)) {
        flags = fs->stat(gz, &size, &mtime);
        // From here size and mtime describe the compressed file, so the ETag, the length and any
        // range refer to its bytes and not to the unpacked ones.
        gzip = flags != 0 && (flags & MG_FS_DIR) == 0;
    }
    if(!gzip) {
        size = 0;
        mtime = 0;
        flags = fs->stat(path, &size, &mtime);
    }
    if(flags == 0 || (flags & MG_FS_DIR) != 0) {
        mg_http_reply(c, 404, extra(opts), "Not found\n");
        return;
    }
    char etag[48];
    // Built in hex from time and size: mtime 255 and size 4096 give "ff.1000" in quotes. A change
    // that keeps both keeps the tag.
    mg_snprintf(etag, sizeof(etag), "\"%llx.%llx\"", (unsigned long long)mtime, (unsigned long long)size);
    struct mg_str* inm = mg_http_get_header(hm, "If-None-Match");
    if(status == 200 && inm != nullptr && etag_matches(*inm, etag)) {
        mg_printf(c, "HTTP/1.1 304 Not Modified\r\nETag: %s\r\n%s\r\n", etag, extra(opts));
        return;
    }
    Range range{0, size == 0 ? 0 : size - 1};
    RangeResult ranged = RangeNone;
    struct mg_str* range_header = mg_http_get_header(hm, "Range");
    struct mg_str* if_range = mg_http_get_header(hm, "If-Range");
    // With If-Range, the range is honoured when the client's tag is still current. Otherwise the
    // whole file is sent, so that the client does not join parts of two versions.
    if(status == 200 && range_header != nullptr && (if_range == nullptr || mg_strcmp(*if_range, mg_str(etag)) == 0)) {
        ranged = parse_range(*range_header, size, &range);
    }
    if(ranged == RangeUnsatisfiable) {
        char headers[96];
        mg_snprintf(headers, sizeof(headers), "Content-Range: bytes */%zu\r\n", size);
        mg_printf(c, "HTTP/1.1 416 %s\r\n%s%sContent-Length: 0\r\n\r\n", mg_http_status_text(416), headers,
                  extra(opts));
        return;
    }
    // The end is inclusive, hence the 1: bytes 700 to 1199 are 500. An empty file is handled apart
    // because its range would count as one byte.
    uint64_t length = size == 0 ? 0 : range.end - range.start + 1;
    bool head_only = mg_strcasecmp(hm->method, mg_str("HEAD")) == 0;
    void* fd = nullptr;
    // Opened and positioned before the head is queued, while a failure can still be answered with
    // 500. HEAD requests and empty files need no descriptor and end after the head.
    if(!head_only && length > 0) {
        fd = fs->open(gzip ? gz : path, MG_FS_READ);
        if(fd == nullptr || (range.start > 0 && !fs->seek(fd, size_t(range.start)))) {
            if(fd != nullptr) fs->close(fd);
            mg_http_reply(c, 500, extra(opts), "Cannot read file\n");
            return;
        }
    }
    if(ranged == RangeOk) status = 206;
    // Looked up by the requested path and not the ".gz" name, since the type describes the content
    // after unpacking.
    struct mg_str mime = mg_http_mime_type(path, opts->mime_types);
    mg_printf(c, "HTTP/1.1 %d %s\r\nContent-Type: %.*s\r\nETag: %s\r\nContent-Length: %llu\r\nAccept-Ranges: bytes\r\n",
              status, mg_http_status_text(status), int(mime.len), mime.buf, etag, (unsigned long long)length);
    if(gzip) mg_printf(c, "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n");
    if(ranged == RangeOk) {
        mg_printf(c, "Content-Range: bytes %llu-%llu/%zu\r\n", (unsigned long long)range.start,
                  (unsigned long long)range.end, size);
    }
    mg_printf(c, "%s\r\n", extra(opts));
    if(fd == nullptr) return;
    if(c->stream != nullptr) mg_stream_release(c);
    auto* stream = static_cast<FileStream*>(std::calloc(1, sizeof(FileStream)));
    if(stream == nullptr) {
        fs->close(fd);
        c->is_draining = 1; // the promised body cannot follow
        return;
    }
    stream->fs = fs;
    stream->fd = fd;
    stream->remaining = length;
    c->stream = stream;
    fill(c);
}

} // namespace

// The one place that closes the file and frees the stream. It does nothing without a stream, so it
// may be called again, and clearing the pointer lets http_pump go on with the next request.
void mg_stream_release(struct mg_connection* c) {
    auto* stream = static_cast<FileStream*>(c->stream);
    if(stream == nullptr) return;
    stream->fs->close(stream->fd);
    std::free(stream);
    c->stream = nullptr;
}

namespace {

// True when the body is complete (or cannot be completed).
bool fill(mg_connection* c) {
    auto* stream = static_cast<FileStream*>(c->stream);
    if(stream == nullptr) return true;
    bool failed = false;
    // Tops send up whenever it holds less than one chunk. With a 300-byte head queued and 10000
    // bytes to send, one pass brings send to 4396 and leaves 5904; the loop then stops until the
    // socket has taken enough.
    while(c->send.len < kStreamChunk && stream->remaining > 0 && !failed) {
        size_t want = stream->remaining < kStreamChunk ? size_t(stream->remaining) : kStreamChunk;
        size_t at = c->send.len;
        // Adds room without data, which the read below fills in place, so no second buffer is
        // needed. The length is then set back to what was really read, or unread bytes would go to
        // the client.
        if(mg_iobuf_add(&c->send, at, nullptr, want) != want) {
            failed = true;
            break;
        }
        size_t got = stream->fs->read(stream->fd, c->send.buf + at, want);
        c->send.len = at + got;
        stream->remaining -= got;
        if(got == 0) {
            MG_ERROR(("%lu file read failed with %llu bytes left", c->id, (unsigned long long)stream->remaining));
            failed = true;
        }
    }
    if(failed) c->is_draining = 1; // the client must not wait for the bytes promised
    if(stream->remaining == 0 || failed) {
        mg_stream_release(c);
        return true;
    }
    return false;
}

} // namespace

void mg_http_accepted(struct mg_connection* c, uint64_t now) {
    if(c->pfn != mg_http_protocol) return;
    c->is_idle = 1;
    c->idle_since = now;
}

void mg_http_update_idle(struct mg_connection* c, uint64_t now) {
    // Anything queued or streaming counts as the reply that another thread was to deliver, so the
    // wait for it is over.
    if(c->send.len > 0 || c->stream != nullptr) c->is_awaiting_reply = 0;
    // Starts the idle clock once, when the last reply has left and no request is under way. A
    // connection already idle keeps its idle_since, so bytes of an unfinished head do not extend
    // its time.
    if(c->is_idle || !c->is_accepted || c->pfn != mg_http_protocol || c->is_websocket || c->is_http_hdrs ||
       c->is_awaiting_reply || c->is_draining || c->send.len > 0 || c->stream != nullptr) {
        return;
    }
    // What is left in recv is the start of the next head (a whole one would have been served).
    c->is_idle = 1;
    c->idle_since = now;
}

// The mark at which http_pump stops taking requests; those waiting stay in recv until send has
// shrunk.
bool mg_http_is_backlogged(const struct mg_connection* c) {
    return c->pfn == mg_http_protocol && c->send.len >= MG_HTTP_MAX_BACKLOG;
}

// http_pump returns while a stream exists, so requests already in recv would wait for another read
// if the pump were not run here when the body ends.
void mg_stream_fill(struct mg_connection* c) {
    // Requests that came while the body was streaming.
    if(fill(c) && !c->is_draining && c->pfn == mg_http_protocol && c->recv.len > 0) http_pump(c);
}

void mg_http_serve_file(struct mg_connection* c, struct mg_http_message* hm, const char* path,
                        const struct mg_http_serve_opts* opts) {
    serve(c, hm, path, opts, 200);
}

// Decodes the URI before checking it, so an escaped ".." is judged in its decoded form. It then
// joins the path to root_dir, sends folders to their "/" form and adds index.html to them, and
// leaves the reply to serve.
void mg_http_serve_dir(struct mg_connection* c, struct mg_http_message* hm, const struct mg_http_serve_opts* opts) {
    char decoded[kPathMax];
    int n = mg_url_decode(hm->uri.buf, hm->uri.len, decoded, sizeof(decoded), 0);
    if(n <= 0 || decoded[0] != '/' || !mg_path_is_sane(mg_str_n(decoded, size_t(n)))) {
        mg_http_reply(c, 400, extra(opts), "Invalid path\n");
        return;
    }
    const char* root = opts->root_dir == nullptr ? "" : opts->root_dir;
    // Slashes at the end of the root are dropped because the decoded path brings its own: "/web/"
    // and "/a.js" join to "/web/a.js".
    size_t root_len = std::strlen(root);
    while(root_len > 0 && root[root_len - 1] == '/') root_len--;
    char path[kPathMax];
    // The 11 bytes kept free are the 10 of "index.html" and its terminator, so the strcat below
    // stays within the buffer.
    if(mg_snprintf(path, sizeof(path), "%.*s%s", int(root_len), root, decoded) >= sizeof(path) - 11) {
        mg_http_reply(c, 414, extra(opts), "Path too long\n");
        return;
    }
    size_t len = std::strlen(path);
    int flags = opts->fs == nullptr ? 0 : opts->fs->stat(path, nullptr, nullptr);
    if((flags & MG_FS_DIR) != 0 && path[len - 1] != '/') {
        // A folder's page resolves its relative links against a path that ends in '/'.
        mg_printf(c, "HTTP/1.1 301 %s\r\nLocation: %.*s/\r\n%sContent-Length: 0\r\n\r\n", mg_http_status_text(301),
                  int(hm->uri.len), hm->uri.buf, extra(opts));
        return;
    }
    if(path[len - 1] == '/') std::strcat(path, "index.html");
    if(opts->page404 != nullptr && opts->fs != nullptr) {
        char gz[kPathMax + 3];
        mg_snprintf(gz, sizeof(gz), "%s.gz", path);
        struct mg_str* accept = mg_http_get_header(hm, "Accept-Encoding");
        bool gzip_ok = accept != nullptr && mg_match(*accept, mg_str("*gzip*"), nullptr);
        // The error page is used when neither form can be served. A ".gz" file counts for clients
        // that accept gzip alone, in line with the choice serve makes. page404 is passed on as it
        // stands, without root_dir in front.
        int plain = opts->fs->stat(path, nullptr, nullptr);
        int packed = gzip_ok ? opts->fs->stat(gz, nullptr, nullptr) : 0;
        if((plain == 0 || (plain & MG_FS_DIR)) && (packed == 0 || (packed & MG_FS_DIR))) {
            serve(c, hm, opts->page404, opts, 404);
            return;
        }
    }
    serve(c, hm, path, opts, 200);
}

// ---- WebSocket ----

namespace {

const char kWsGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Sends a close frame with the code in network order (1002 is 03 EA), then drops the input and any
// gathered fragments. Draining lets the frame leave before the connection ends.
void ws_fail(mg_connection* c, uint16_t code) {
    MG_DEBUG(("%lu WebSocket closed with %u", c->id, unsigned(code)));
    unsigned char payload[2] = {uint8_t(code >> 8), uint8_t(code)};
    mg_ws_send(c, payload, sizeof(payload), WEBSOCKET_OP_CLOSE);
    mg_iobuf_del(&c->recv, 0, c->recv.len);
    c->ws_gathered = 0;
    c->is_draining = 1;
}

// Whole UTF-8 as a text message requires: no overlong forms, no surrogates, nothing above U+10FFFF.

void ws_pump(mg_connection* c) {
    while(c->is_websocket && !c->is_closing && !c->is_draining) {
        unsigned char* buf = c->recv.buf + c->ws_gathered;
        size_t avail = c->recv.len - c->ws_gathered;
        if(avail < 2) return;
        uint8_t b0 = buf[0], b1 = buf[1];
        int op = b0 & 0x0F;
        bool fin = (b0 & 0x80) != 0;
        bool control = (op & 0x08) != 0;
        if((b0 & 0x70) != 0 || (b1 & 0x80) == 0 || (op > 2 && op < 8) || op > 10) {
            ws_fail(c, 1002); // reserved bits or opcodes, or a client frame without a mask
            return;
        }
        size_t header = 2;
        uint64_t len = b1 & 0x7F;
        // Lengths up to 125 stand in the second byte itself; 126 announces two length bytes and
        // 127 eight, highest first. Bytes 01 00 after 126 mean 256.
        if(len == 126) {
            if(avail < 4) return;
            len = uint64_t(buf[2]) << 8 | buf[3];
            header = 4;
        } else if(len == 127) {
            if(avail < 10) return;
            len = 0;
            for(int i = 0; i < 8; i++) len = len << 8 | buf[2 + i];
            header = 10;
        }
        if(control && (!fin || len > 125)) {
            ws_fail(c, 1002);
            return;
        }
        // ws_opcode marks an open message, not ws_gathered, which may still be 0 after an empty
        // first fragment.
        bool fragmenting = c->ws_opcode != 0;
        if(!control && ((op == WEBSOCKET_OP_CONTINUE) != fragmenting)) {
            ws_fail(c, 1002); // a continuation with nothing to continue, or a new message inside one
            return;
        }
        // The length alone is compared first: a 64-bit length near its maximum would wrap around
        // in the sum, and in the header addition further down.
        if(len > MG_WS_MAX_MESSAGE || (!control && c->ws_gathered + len > MG_WS_MAX_MESSAGE)) {
            ws_fail(c, 1009);
            return;
        }
        header += 4;
        if(avail < header + len) return;
        const unsigned char* mask = buf + header - 4;
        unsigned char* payload = buf + header;
        // Unmasking happens in place and only after the whole frame has arrived. Done on a partial
        // frame, it would be applied again on the next read and undo itself.
        for(size_t i = 0; i < len; i++) payload[i] ^= mask[i & 3];
        if(control) {
            mg_ws_message msg{mg_str_n(reinterpret_cast<char*>(payload), size_t(len)), b0};
            if(op == WEBSOCKET_OP_PING) mg_ws_send(c, payload, size_t(len), WEBSOCKET_OP_PONG);
            if(op == WEBSOCKET_OP_CLOSE) {
                // A close payload is either empty or starts with a two-byte code, so a single byte
                // is an error. The answer echoes the code without the reason text.
                if(len == 1) {
                    ws_fail(c, 1002);
                    return;
                }
                mg_ws_send(c, payload, len >= 2 ? 2 : 0, WEBSOCKET_OP_CLOSE);
            }
            mg_call(c, MG_EV_WS_CTL, &msg);
            if(op == WEBSOCKET_OP_CLOSE) {
                mg_iobuf_del(&c->recv, 0, c->recv.len);
                c->ws_gathered = 0;
                c->ws_opcode = 0;
                c->is_draining = 1;
                return;
            }
            // A control frame may come between fragments. Only its own bytes are cut out, and the
            // part gathered in front of it stays.
            mg_iobuf_del(&c->recv, c->ws_gathered, header + size_t(len));
            continue;
        }
        // Data: the payload joins what earlier fragments gathered at the start of recv.
        mg_iobuf_del(&c->recv, c->ws_gathered, header);
        c->ws_gathered += size_t(len);
        if(op != WEBSOCKET_OP_CONTINUE) c->ws_opcode = uint8_t(op);
        if(!fin) continue;
        int message_op = c->ws_opcode;
        size_t message_len = c->ws_gathered;
        // The fragment state is cleared before the handler runs, and the message length lives on
        // in a local, which the removal after the event needs.
        c->ws_opcode = 0;
        c->ws_gathered = 0;
        // Checked on the joined message, because a character may be split between two fragments
        // and neither would be valid alone.
        if(message_op == WEBSOCKET_OP_TEXT && !mg_utf8_valid(c->recv.buf, message_len)) {
            ws_fail(c, 1007);
            return;
        }
        mg_ws_message msg{mg_str_n(reinterpret_cast<char*>(c->recv.buf), message_len), uint8_t(0x80 | message_op)};
        mg_call(c, MG_EV_WS_MSG, &msg);
        if(c->is_closing) return;
        mg_iobuf_del(&c->recv, 0, message_len);
    }
    if(c->is_draining) mg_iobuf_del(&c->recv, 0, c->recv.len);
}

} // namespace

void mg_ws_upgrade(struct mg_connection* c, struct mg_http_message* hm, const char* format, ...) {
    struct mg_str* key = mg_http_get_header(hm, "Sec-WebSocket-Key");
    // The limit makes the key fit into text beside the GUID; a longer or missing key is answered
    // with 400.
    if(key == nullptr || key->len == 0 || key->len > 64) {
        mg_http_reply(c, 400, "Connection: close\r\n", "%s\n", "Not a WebSocket request");
        c->is_draining = 1;
        return;
    }
    char text[64 + sizeof(kWsGuid)];
    std::memcpy(text, key->buf, key->len);
    // The terminator of the GUID is left out of the copy and the hash, as the client computes its
    // digest over the characters alone. The 20-byte digest becomes 28 base64 characters, which fit
    // in accept with their terminator.
    std::memcpy(text + key->len, kWsGuid, sizeof(kWsGuid) - 1);
    unsigned char digest[20];
    mg_sha1(text, key->len + sizeof(kWsGuid) - 1, digest);
    char accept[32];
    mg_base64_encode(digest, sizeof(digest), accept, sizeof(accept));
    mg_printf(c,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: %s\r\n",
              accept);
    // The caller's extra header lines must each end in CRLF, since the blank line that ends the
    // head follows them.
    if(format != nullptr) {
        va_list args;
        va_start(args, format);
        mg_vprintf(c, format, &args);
        va_end(args);
    }
    mg_send(c, "\r\n", 2);
    // Set before MG_EV_WS_OPEN, so the handler can send frames from that event; the 101 head is
    // already queued ahead of them.
    c->is_websocket = 1;
    c->ws_gathered = 0;
    c->ws_opcode = 0;
    mg_call(c, MG_EV_WS_OPEN, hm);
}

// Writes one unmasked frame with the final bit set, so a message is never fragmented here. A
// length of 300 gives 126, 01, 2C as length bytes. Returns the bytes queued with the header, or 0
// when queuing failed.
size_t mg_ws_send(struct mg_connection* c, const void* buf, size_t len, int op) {
    unsigned char header[10];
    size_t n = 2;
    header[0] = uint8_t(0x80 | (op & 0x0F));
    if(len < 126) {
        header[1] = uint8_t(len);
    } else if(len <= 0xFFFF) {
        header[1] = 126;
        header[2] = uint8_t(len >> 8);
        header[3] = uint8_t(len);
        n = 4;
    } else {
        header[1] = 127;
        for(int i = 0; i < 8; i++) header[2 + i] = uint8_t(uint64_t(len) >> (56 - 8 * i));
        n = 10;
    }
    if(!mg_send(c, header, n)) return 0;
    if(len > 0 && !mg_send(c, buf, len)) return 0;
    return n + len;
}

// ---- Client ----

// Only the response head is read here; the body belongs to the connection's handler as raw reads.
void mg_http_client_protocol(struct mg_connection* c, int ev, void*) {
    if(ev != MG_EV_READ || c->is_closing) return;
    mg_http_message hm;
    int head = mg_http_parse(reinterpret_cast<const char*>(c->recv.buf), c->recv.len, &hm);
    if(head == 0) {
        if(c->recv.len > MG_HTTP_MAX_HEAD) mg_error(c, "HTTP response head too large");
        return;
    }
    // A request line parses without a status, so status 0 rejects it. The length test comes before
    // strncmp because the method text is not terminated and must hold the 5 bytes compared.
    if(head < 0 || size_t(head) > MG_HTTP_MAX_HEAD || mg_http_status(&hm) == 0 || hm.method.len < 5 ||
       std::strncmp(hm.method.buf, "HTTP/", 5) != 0 || mg_http_content_length(&hm) < 0) {
        mg_error(c, "bad HTTP response head");
        return;
    }
    hm.body = mg_str_n(hm.head.buf + head, 0);
    hm.message = hm.head;
    mg_call(c, MG_EV_HTTP_HDRS, &hm);
    // A handler that put its own protocol on the connection during the event also takes over recv,
    // so the head is left there for it.
    if(c->pfn != mg_http_client_protocol) return;
    mg_iobuf_del(&c->recv, 0, size_t(head));
    // With no protocol handler left, body bytes and later reads go straight to the user handler,
    // starting with those that came along with the head.
    c->pfn = nullptr;
    c->pfn_data = nullptr;
}

struct mg_connection* mg_http_connect(struct mg_mgr* mgr, const char* url, mg_event_handler_t fn, void* fn_data) {
    char address[160];
    struct mg_str host = mg_url_host(url);
    uint16_t port = mg_url_port(url);
    const char* sep = url == nullptr ? nullptr : std::strstr(url, "://");
    // mg_connect takes "scheme://host:port" alone; a URL it cannot name is its error to report.
    if(sep != nullptr && host.len > 0 && port != 0 && size_t(sep - url) < 8) {
        mg_snprintf(address, sizeof(address), "%.*s://%.*s:%u", int(sep - url), url, int(host.len), host.buf,
                    unsigned(port));
    } else {
        mg_snprintf(address, sizeof(address), "%s", url == nullptr ? "(none)" : url);
    }
    mg_connection* c = mg_connect(mgr, address, fn, fn_data);
    // A connection that already failed is closing and gets no response parser.
    if(c != nullptr && !c->is_closing) c->pfn = mg_http_client_protocol;
    return c;
}

// Returns the size of the character at s, 1 to 4 bytes, or 0 for empty, cut-off and invalid input
// alike, so a caller cannot tell an unfinished character from a wrong one.
size_t mg_utf8_sequence(const unsigned char* s, size_t len) {
    if(len == 0) return 0;
    const unsigned char b = s[0];
    if(b < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if((b & 0xE0) == 0xC0) {
        // n counts the bytes that follow the first, and cp starts with the payload bits of the
        // first. E2 82 AC has n 2 and builds 2, 82, then 20AC.
        n = 1;
        cp = b & 0x1F;
    } else if((b & 0xF0) == 0xE0) {
        n = 2;
        cp = b & 0x0F;
    } else if((b & 0xF8) == 0xF0) {
        n = 3;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if(len <= n) return 0;
    for(size_t k = 1; k <= n; k++) {
        if((s[k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[k] & 0x3F);
    }
    // The smallest code point that needs n following bytes. C0 80 decodes to 0, which is below
    // 0x80, and is refused as overlong.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if(cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return n + 1;
}

// Empty text is valid. Each step is at most the bytes left, so len - i cannot wrap below zero.
bool mg_utf8_valid(const unsigned char* s, size_t len) {
    for(size_t i = 0; i < len;) {
        const size_t n = mg_utf8_sequence(s + i, len - i);
        if(n == 0) return false;
        i += n;
    }
    return true;
}
