// The HTTP protocol handler on a socket-less connection: the two stages of a request, the layer's own
// refusals, replies, file serving and WebSocket frames. The clock is the test's own.

#include "net_http_fixture.h"

#include <cstdio>
#include <cstdlib>

namespace {

// No test advances this value, so mg_millis reports 0 throughout and elapsed time cannot change a
// result.
uint64_t g_now = 0;
// SIZE_MAX means no limit. The variable is global and outlives a fixture's SetUp and TearDown, so
// a test that lowers it must put it back itself.
size_t g_heap_room = SIZE_MAX; // the largest block the port's non-failing allocation gives

} // namespace

// The port, as the system would supply it.
extern "C" {
uint64_t mg_millis(void) {
    return g_now;
}
// A fixed fill byte makes whatever is derived from random data the same on each run.
bool mg_random(void* buf, size_t len) {
    std::memset(buf, 0x5A, len);
    return true;
}
// A request of exactly g_heap_room bytes still succeeds; one byte more gives null. Granted memory
// is zeroed.
void* mg_try_alloc(size_t size) {
    return size > g_heap_room ? nullptr : std::calloc(1, size);
}
void mg_log_prefix(int, const char*, int, const char*) {}
void mg_log(const char*, ...) {}
}

namespace {

using net_test::Event;
using net_test::HttpConn;
using net_test::MemoryFs;
using net_test::status_line;

using Kinds = std::vector<int>;

// ---- Request stages ----

TEST_F(HttpConn, HeadersComeFirstThenTheWholeBodyHoweverItArrives) {
    const std::string request = "POST /api/x?k=v HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world";
    // One-byte pieces split each token and the blank line, seven-byte pieces cut at uneven places,
    // and the full size delivers head and body in a single read event. All three rounds use one
    // connection, so leftovers of one round would spoil the next.
    for(size_t piece : {size_t(1), size_t(7), request.size()}) {
        events_.clear();
        feed(request, piece);
        // This has to be an ASSERT: the lines below index events_[0] and events_[1].
        ASSERT_EQ(kinds(), (Kinds{MG_EV_HTTP_HDRS, MG_EV_HTTP_MSG})) << piece;
        EXPECT_EQ(events_[0].body, "") << "no body byte before the head stage";
        EXPECT_EQ(events_[1].uri, "/api/x");
        EXPECT_EQ(events_[1].query, "k=v");
        EXPECT_EQ(events_[1].body, "hello world");
        EXPECT_EQ(c_->recv.len, 0u) << "the request leaves the buffer";
    }
}

TEST_F(HttpConn, PipelinedRequestsAreServedInOrder) {
    on_event_ = [](mg_connection* c, int ev, void* ev_data) {
        if(ev != MG_EV_HTTP_MSG) return;
        auto* hm = static_cast<mg_http_message*>(ev_data);
        // The reply body repeats the URI, which makes the serving order visible in the output. The
        // URI is a slice of the receive buffer with a length, hence the precision argument.
        mg_http_reply(c, 200, "", "%.*s", int(hm->uri.len), hm->uri.buf);
    };
    // The body "xy" runs straight into the third request line, so consuming one byte too many or
    // too few would break the parsing of GET /c.
    feed("GET /a HTTP/1.1\r\n\r\nPUT /b HTTP/1.1\r\nContent-Length: 2\r\n\r\nxyGET /c HTTP/1.1\r\n\r\n");
    EXPECT_EQ(sent(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n/aHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n/b"
                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n/c");
}

TEST_F(HttpConn, AClientThatTakesNoRepliesIsServedNoFurtherUntilItDoes) {
    on_event_ = [](mg_connection* c, int ev, void*) {
        if(ev == MG_EV_HTTP_MSG) mg_http_reply(c, 200, "", "%s", std::string(200, 'r').c_str());
    };
    const size_t count = 400;
    std::string requests;
    for(size_t i = 0; i < count; i++) requests += "GET /a HTTP/1.1\r\n\r\n";
    feed(requests);
    // Each reply takes 240 bytes, 40 of head and 200 of body, so 400 of them would make 96000. The
    // extra 512 leaves room for the reply that crosses the backlog limit.
    EXPECT_LT(c_->send.len, size_t(MG_HTTP_MAX_BACKLOG + 512)) << "the rest waits unread";
    std::string out;
    // The sent() helper stops after one emptying when no file is streaming, so this loop empties
    // the buffer and polls by itself; the poll is what gets waiting requests served. The turn
    // limit ends the loop if the connection stalls.
    for(int turn = 0; turn < 1000 && (c_->recv.len > 0 || c_->send.len > 0); turn++) {
        out.append(reinterpret_cast<char*>(c_->send.buf), c_->send.len);
        mg_iobuf_del(&c_->send, 0, c_->send.len);
        poll();
    }
    size_t replies = 0;
    for(size_t at = out.find("HTTP/1.1 200"); at != std::string::npos; at = out.find("HTTP/1.1 200", at + 1)) replies++;
    EXPECT_EQ(replies, count) << "every request is served once the client reads";
}

TEST_F(HttpConn, TheConnectionEndsAfterAReplyWhenTheClientAsks) {
    // HTTP/1.1 stays open unless the client says close, HTTP/1.0 ends unless it says Keep-Alive.
    // The last case sends no reply and expects no draining: it is the reply that ends the
    // connection, not the arrival of the request.
    struct Case {
        const char* request;
        bool reply;
        bool draining;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true, false},  {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true, true},
        {"GET / HTTP/1.0\r\n\r\n", true, true},   {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true, false},
        {"GET / HTTP/1.0\r\n\r\n", false, false},
    };
    for(const auto& c : cases) {
        // Draining lasts for the life of a connection, so each case needs a fresh one.
        TearDown();
        SetUp();
        on_event_ = [&](mg_connection* conn, int ev, void*) {
            // The event kind is tested first, so other events, such as those raised while a
            // connection is torn down, never read the captured loop variable.
            if(ev == MG_EV_HTTP_MSG && c.reply) mg_http_reply(conn, 200, "", "ok");
        };
        feed(c.request);
        EXPECT_EQ(bool(c_->is_draining), c.draining) << c.request << c.reply;
    }
}

TEST_F(HttpConn, AHandlerThatTakesTheHeadGetsTheBodyAsBytes) {
    std::string raw;
    on_event_ = [&](mg_connection* c, int ev, void* ev_data) {
        if(ev == MG_EV_HTTP_HDRS) {
            auto* hm = static_cast<mg_http_message*>(ev_data);
            // Only the head is removed, and its length is read before the buffer moves under the
            // message. Clearing pfn then stops HTTP parsing, so later bytes arrive as plain read
            // events.
            mg_iobuf_del(&c->recv, 0, hm->head.len);
            c->pfn = nullptr;
        }
        // Read events also reach this handler while the head is still incomplete. Without the pfn
        // test it would take those bytes away from the parser.
        if(ev == MG_EV_READ && c->pfn == nullptr) {
            raw.append(reinterpret_cast<char*>(c->recv.buf), c->recv.len);
            mg_iobuf_del(&c->recv, 0, c->recv.len);
        }
    };
    // The head is 49 bytes long, so with pieces of 8 the seventh carries its last byte together
    // with "first". This covers body bytes that arrive in the same read as the end of the head.
    feed("POST /upload HTTP/1.1\r\nContent-Length: 200000\r\n\r\nfirst", 8);
    feed("second");
    EXPECT_EQ(kinds(), (Kinds{MG_EV_HTTP_HDRS})) << "no message stage and no size limit for a stream";
    EXPECT_EQ(raw, "firstsecond");
}

TEST_F(HttpConn, ExpectContinueIsAnsweredUnlessTheHeadStageReplied) {
    const std::string request = "PUT /f HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    // The two body bytes are held back, as a client does that waits for the interim answer. The
    // message event can therefore come only after the later feed.
    feed(request);
    EXPECT_EQ(sent(), "HTTP/1.1 100 Continue\r\n\r\n");
    feed("ok");
    EXPECT_EQ(kinds(), (Kinds{MG_EV_HTTP_HDRS, MG_EV_HTTP_MSG}));

    // This second half reuses the same connection, which is still open after the first request.
    on_event_ = [](mg_connection* c, int ev, void*) {
        if(ev == MG_EV_HTTP_HDRS) {
            mg_http_reply(c, 403, "Connection: close\r\n", "no\n");
            c->is_draining = 1;
        }
    };
    feed(request);
    // The first line sent is the 403, which shows that no 100 Continue went out ahead of it.
    EXPECT_EQ(status_line(sent()), "HTTP/1.1 403 Forbidden");
}

TEST_F(HttpConn, RequestsTheLayerCannotTakeGetA4xxAndTheConnectionDrains) {
    std::string many = "GET / HTTP/1.1\r\n";
    // Together with the request line this gives 31 short headers, which are refused for their
    // number. The next two cases exceed MG_HTTP_MAX_HEAD instead, one inside the request line and
    // one inside a header value.
    for(int i = 0; i < 31; i++) many += "X-" + std::to_string(i) + ": v\r\n";
    struct Case {
        std::string request;
        const char* status;
        // Malformed or oversized heads are refused before the handler hears of them, so the list
        // is empty. Both 413 cases expect the head event first, because a handler may still choose
        // to take the body as a stream at that stage.
        Kinds events;
        size_t heap_room = SIZE_MAX;
    } cases[] = {
        {many + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large", {}},
        {"GET /" + std::string(MG_HTTP_MAX_HEAD, 'a'), "HTTP/1.1 431 Request Header Fields Too Large", {}},
        {"GET / HTTP/1.1\r\nX: " + std::string(MG_HTTP_MAX_HEAD, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large",
         {}},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
        {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
        {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required",
         {}},
        {"POST / HTTP/1.1\r\nContent-Length: " + std::to_string(MG_HTTP_MAX_BODY + 1) + "\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large",
         {MG_EV_HTTP_HDRS}},
        {"POST / HTTP/1.1\r\nContent-Length: 60000\r\n\r\n", "HTTP/1.1 413 Payload Too Large", {MG_EV_HTTP_HDRS}, 4096},
    };
    for(const auto& c : cases) {
        TearDown();
        SetUp();
        events_.clear();
        // The limit is set after SetUp and lifted right after the feed, so it applies only while
        // the request is read. In the last case a 60000-byte body meets a 4096-byte limit and gets
        // the same 413 as a body over the maximum.
        g_heap_room = c.heap_room;
        feed(c.request, 1000);
        g_heap_room = SIZE_MAX;
        std::string reply = sent();
        EXPECT_EQ(status_line(reply), c.status) << c.request.substr(0, 60);
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos);
        EXPECT_EQ(kinds(), c.events) << c.request.substr(0, 60);
        // With no stream active sent() does not poll, so the draining connection has not been
        // freed and c_ may still be used here and below.
        EXPECT_TRUE(c_->is_draining);
        feed("GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(sent(), "") << "a draining connection reads nothing more";
    }
}

TEST_F(HttpConn, RepliesCarryStatusHeadersLengthAndFormattedBody) {
    // The length counts the escaped text: 10 bytes up to the value, 9 for the value with its two
    // backslashes, 2 for the closing quote and brace, and 1 for the newline, 22 in all.
    mg_http_reply(c_, 400, "Content-Type: application/json\r\n", "{\"error\":\"%M\"}\n", mg_print_esc, 0, "bad \"x\"");
    // A null header string adds no headers, and an empty body still gets an explicit length of 0.
    mg_http_reply(c_, 508, nullptr, "");
    EXPECT_EQ(sent(), "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 22\r\n\r\n"
                      "{\"error\":\"bad \\\"x\\\"\"}\n"
                      "HTTP/1.1 508 Resource Limit Reached\r\nContent-Length: 0\r\n\r\n");
    std::string big(5000, 'z');
    mg_http_reply(c_, 200, "", "%s", big.c_str());
    EXPECT_EQ(sent(), "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + big);
}

// ---- Files ----

class HttpFiles : public HttpConn {
  protected:
    void SetUp() override {
        HttpConn::SetUp();
        // Tests may call SetUp again midway, so the table is rebuilt from nothing. That also
        // resets the read counters and the failure limit, and keeps the folder list from growing.
        fs_ = MemoryFs{};
        big_.clear();
        // The letters repeat every 26 bytes, so a range that starts a few bytes off compares
        // unequal.
        for(int i = 0; i < 30000; i++) big_ += char('a' + i % 26);
        fs_.files["/www/index.html"] = "<p>home</p>";
        fs_.files["/www/big.bin"] = big_;
        fs_.files["/www/app.js"] = "plain";
        fs_.files["/www/app.js.gz"] = "GZIP";
        fs_.files["/www/only.css.gz"] = "GZ";
        fs_.files["/www/404.html"] = "missing";
        fs_.dirs.push_back("/www/sub");
        opts_.root_dir = "/www/";
        opts_.extra_headers = "X-Extra: 1\r\n";
        // The callbacks reach fs_ through one static pointer, so one table is active at a time,
        // and it must outlive any connection with an open file. TearDown frees the manager before
        // the members are destroyed.
        opts_.fs = net_test::memory_fs(&fs_);
        on_event_ = [this](mg_connection* c, int ev, void* ev_data) {
            // The options are read when a request is served, so a test can change opts_ between
            // two requests.
            if(ev == MG_EV_HTTP_MSG) mg_http_serve_dir(c, static_cast<mg_http_message*>(ev_data), &opts_);
        };
    }

    std::string get(const std::string& uri, const std::string& headers = "", const char* method = "GET") {
        // The request has no body, and sent() keeps polling until a file stream has finished, so
        // the returned text holds the whole reply.
        feed(std::string(method) + " " + uri + " HTTP/1.1\r\n" + headers + "\r\n");
        return sent();
    }

    // Everything after the first blank line is returned, including any later reply. Comparing it
    // with a file's content therefore also shows that nothing followed.
    static std::string body(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

    MemoryFs fs_;
    mg_http_serve_opts opts_{};
    std::string big_;
};

TEST_F(HttpFiles, AFileIsStreamedInPiecesWithTypeTagAndExtraHeaders) {
    std::string reply = get("/big.bin");
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    EXPECT_NE(reply.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_NE(reply.find("Content-Length: 30000\r\n"), std::string::npos);
    // The tag is the modification time and the size in hexadecimal: 1700000000 is 6553f100 and
    // 30000 is 7530.
    EXPECT_NE(reply.find("ETag: \"6553f100.7530\"\r\n"), std::string::npos);
    EXPECT_NE(reply.find("X-Extra: 1\r\n"), std::string::npos);
    EXPECT_TRUE(body(reply) == big_) << body(reply).size();
    EXPECT_LE(fs_.largest_read, 4096u) << "never read whole";
    EXPECT_LE(max_send_, 8192u);
    EXPECT_EQ(fs_.open_handles, 0);
}

TEST_F(HttpFiles, FoldersIndexesGzipSiblingsAndMissingFiles) {
    // The extra_header text may match anywhere in the reply. A compressed sibling is used only if
    // the client accepts gzip, even when no plain file exists, and the type still follows the name
    // without .gz. Dot-dot segments are refused both encoded and plain, not resolved.
    struct Case {
        std::string uri, headers, status, body, extra_header;
    } cases[] = {
        {"/", "", "HTTP/1.1 200 OK", "<p>home</p>", "Content-Type: text/html; charset=utf-8"},
        {"/app.js", "Accept-Encoding: gzip, br\r\n", "HTTP/1.1 200 OK", "GZIP", "Content-Encoding: gzip"},
        {"/app.js", "Accept-Encoding: br\r\n", "HTTP/1.1 200 OK", "plain", "Content-Type: text/javascript"},
        {"/app.js", "", "HTTP/1.1 200 OK", "plain", "ETag:"},
        {"/only.css", "Accept-Encoding: gzip\r\n", "HTTP/1.1 200 OK", "GZ", "Content-Type: text/css"},
        {"/only.css", "", "HTTP/1.1 404 Not Found", "missing", "Content-Type: text/html"},
        {"/sub", "", "HTTP/1.1 301 Moved Permanently", "", "Location: /sub/"},
        {"/%2e%2e/etc", "", "HTTP/1.1 400 Bad Request", "Invalid path\n", "X-Extra: 1"},
        {"/a/../index.html", "", "HTTP/1.1 400 Bad Request", "Invalid path\n", "X-Extra: 1"},
        {"/%zz", "", "HTTP/1.1 400 Bad Request", "Invalid path\n", "X-Extra: 1"},
        {"/" + std::string(250, 'a'), "", "HTTP/1.1 414 URI Too Long", "Path too long\n", "X-Extra: 1"},
    };
    opts_.page404 = "/www/404.html";
    for(const auto& c : cases) {
        // All cases share one connection, so these error replies must leave it open, unlike the
        // protocol layer's own refusals.
        std::string reply = get(c.uri, c.headers);
        EXPECT_EQ(status_line(reply), c.status) << c.uri << " " << c.headers;
        EXPECT_EQ(body(reply), c.body) << c.uri << " " << c.headers;
        EXPECT_NE(reply.find(c.extra_header), std::string::npos) << c.uri << " " << c.headers;
    }
    opts_.page404 = nullptr;
    EXPECT_EQ(get("/nothing"), "HTTP/1.1 404 Not Found\r\nX-Extra: 1\r\nContent-Length: 10\r\n\r\nNot found\n");
}

TEST_F(HttpFiles, ConditionalAndRangeRequests) {
    const std::string etag = "\"6553f100.7530\"";
    // The start and length fields select the expected slice of big_. A suffix of 5 begins at 30000
    // - 5 = 29995, and an end beyond the file is cut to 29999. A well-formed range with no bytes
    // to give yields 416, while multiple, reversed or unknown-unit ranges are ignored and the
    // whole file is sent.
    struct Case {
        std::string headers, status, content_range;
        size_t start, length;
    } cases[] = {
        {"If-None-Match: " + etag + "\r\n", "HTTP/1.1 304 Not Modified", "", 0, 0},
        {"If-None-Match: \"other\", " + etag + "\r\n", "HTTP/1.1 304 Not Modified", "", 0, 0},
        {"If-None-Match: \"other\"\r\n", "HTTP/1.1 200 OK", "", 0, 30000},
        {"Range: bytes=0-3\r\n", "HTTP/1.1 206 Partial Content", "bytes 0-3/30000", 0, 4},
        {"Range: bytes=29990-\r\n", "HTTP/1.1 206 Partial Content", "bytes 29990-29999/30000", 29990, 10},
        {"Range: bytes=-5\r\n", "HTTP/1.1 206 Partial Content", "bytes 29995-29999/30000", 29995, 5},
        {"Range: bytes=100-99999\r\n", "HTTP/1.1 206 Partial Content", "bytes 100-29999/30000", 100, 29900},
        {"Range: bytes=30000-\r\n", "HTTP/1.1 416 Range Not Satisfiable", "bytes */30000", 0, 0},
        {"Range: bytes=-0\r\n", "HTTP/1.1 416 Range Not Satisfiable", "bytes */30000", 0, 0},
        {"Range: bytes=0-1,5-6\r\n", "HTTP/1.1 200 OK", "", 0, 30000},
        {"Range: bytes=5-2\r\n", "HTTP/1.1 200 OK", "", 0, 30000},
        {"Range: lines=1-2\r\n", "HTTP/1.1 200 OK", "", 0, 30000},
        {"Range: bytes=0-3\r\nIf-Range: \"old\"\r\n", "HTTP/1.1 200 OK", "", 0, 30000},
        {"Range: bytes=0-3\r\nIf-Range: " + etag + "\r\n", "HTTP/1.1 206 Partial Content", "bytes 0-3/30000", 0, 4},
    };
    for(const auto& c : cases) {
        std::string reply = get("/big.bin", c.headers);
        EXPECT_EQ(status_line(reply), c.status) << c.headers;
        // EXPECT_TRUE keeps a mismatch from printing up to 30000 bytes; the size is shown instead.
        EXPECT_TRUE(body(reply) == big_.substr(c.start, c.length)) << c.headers << body(reply).size();
        if(!c.content_range.empty()) {
            EXPECT_NE(reply.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << reply;
        }
    }
    EXPECT_EQ(fs_.open_handles, 0);
}

TEST_F(HttpFiles, HeadGivesTheHeadersOnlyAndCustomTypesWin) {
    std::string reply = get("/big.bin", "", "HEAD");
    EXPECT_NE(reply.find("Content-Length: 30000\r\n"), std::string::npos);
    EXPECT_EQ(body(reply), "");
    EXPECT_EQ(fs_.open_handles, 0);
    // The star matches any file, and the index page would otherwise be text/html, so this shows
    // that the custom list is consulted first.
    opts_.mime_types = "*=application/x-custom";
    EXPECT_NE(get("/").find("Content-Type: application/x-custom\r\n"), std::string::npos);
}

TEST_F(HttpFiles, AStreamHoldsBackPipelinedRequestsAndDrainingWaitsForIt) {
    feed("GET /big.bin HTTP/1.1\r\n\r\nGET /index.html HTTP/1.1\r\n\r\n");
    EXPECT_EQ(kinds(), (Kinds{MG_EV_HTTP_HDRS, MG_EV_HTTP_MSG})) << "the second waits for the first body";
    // The flag is set while the file is still streaming. It must stop further requests from being
    // read without cutting off the body already promised.
    c_->is_draining = 1;
    std::string reply = sent();
    EXPECT_TRUE(body(reply) == big_) << "draining still sends the whole body: " << body(reply).size();
    EXPECT_EQ(kinds().size(), 2u) << "nothing more is read while draining";
    // sent() returns as soon as the stream ends, before another poll, so this extra turn is what
    // frees the connection. After it c_ must not be used, and alive() asks the manager instead.
    poll();
    EXPECT_FALSE(alive());
}

TEST_F(HttpFiles, ClosingMidStreamOrAFailingReadReleasesTheFile) {
    // A bare feed leaves the stream unfinished and its file open; get() would have run it to the
    // end.
    feed("GET /big.bin HTTP/1.1\r\n\r\n");
    EXPECT_EQ(fs_.open_handles, 1);
    c_->is_closing = 1;
    mg_mgr_poll(&mgr_, 0);
    EXPECT_FALSE(alive());
    EXPECT_EQ(fs_.open_handles, 0);

    TearDown();
    SetUp();
    // This must follow SetUp, which replaces fs_. Reads deliver 10000 bytes in total and then 0,
    // after a head that announced 30000.
    fs_.fail_after = 10000;
    std::string reply = get("/big.bin");
    EXPECT_TRUE(body(reply) == big_.substr(0, 10000)) << body(reply).size();
    EXPECT_TRUE(c_->is_draining) << "the promised length cannot be kept: the connection ends";
    EXPECT_EQ(fs_.open_handles, 0);
}

// ---- WebSocket ----

std::string frame(int op, const std::string& payload, bool fin = true, bool masked = true) {
    std::string f;
    // The top bit marks the last fragment and the low four bits hold the opcode.
    f += char((fin ? 0x80 : 0) | op);
    uint8_t mask_bit = masked ? 0x80 : 0;
    // Up to 125 the length sits in the second byte itself. From 126 to 65535 the marker 126 and
    // two bytes follow, high byte first: 300 becomes 0x01 0x2C.
    if(payload.size() < 126) {
        f += char(mask_bit | payload.size());
    } else if(payload.size() <= 0xFFFF) {
        f += char(mask_bit | 126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xFF);
    } else {
        f += char(mask_bit | 127);
        // Widening to 64 bits first keeps the shift by 56 valid where size_t has only 32 bits.
        for(int i = 7; i >= 0; i--) f += char((uint64_t(payload.size()) >> (8 * i)) & 0xFF);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if(masked) f.append(mask, 4);
    // The four mask bytes repeat over the payload, and applying the same XOR again on the
    // receiving side restores it.
    for(size_t i = 0; i < payload.size(); i++) f += masked ? char(payload[i] ^ mask[i & 3]) : payload[i];
    return f;
}

class HttpWebSocket : public HttpConn {
  protected:
    void SetUp() override {
        HttpConn::SetUp();
        on_event_ = [this](mg_connection* c, int ev, void* ev_data) {
            if(ev == MG_EV_HTTP_MSG) {
                mg_ws_upgrade(c, static_cast<mg_http_message*>(ev_data), "X-Origin: %s\r\n", "*");
                // The nested open event is recorded before mg_ws_upgrade returns, so it must
                // already be the newest entry here. The list cannot be empty, since the message
                // event was stored before this callback ran.
                opened_in_call_ = events_.back().ev == MG_EV_WS_OPEN;
            }
        };
    }

    void open() {
        feed("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // Taking the handshake out of the send buffer and clearing the events lets a test see only
        // what its own frames cause.
        handshake_ = sent();
        events_.clear();
    }

    bool opened_in_call_ = false;
    std::string handshake_;
};

TEST_F(HttpWebSocket, UpgradeAnswersTheKeyAndOpensWithinTheCall) {
    open();
    EXPECT_EQ(handshake_, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\nX-Origin: *\r\n\r\n");
    EXPECT_TRUE(opened_in_call_);
    EXPECT_TRUE(c_->is_websocket);

    TearDown();
    SetUp();
    // A plain request without the upgrade headers reaches the same handler, and mg_ws_upgrade
    // itself answers it with 400.
    feed("GET /ws HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_line(sent()), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(c_->is_draining);
}

TEST_F(HttpWebSocket, FragmentsJoinWhileControlFramesAreAnsweredInBetween) {
    open();
    // A ping sits between the fragments of one text message, and a separate binary message with a
    // two-byte length follows.
    std::string bytes = frame(WEBSOCKET_OP_TEXT, "{\"ena", false) + frame(WEBSOCKET_OP_PING, "hi") +
                        frame(WEBSOCKET_OP_CONTINUE, "ble\":", false) + frame(WEBSOCKET_OP_CONTINUE, "true}") +
                        frame(WEBSOCKET_OP_BINARY, std::string(300, 'b'));
    for(size_t piece : {size_t(1), size_t(5), bytes.size()}) {
        events_.clear();
        feed(bytes, piece);
        // Five frames give three events. The ping comes first because the text is complete only
        // with the fourth frame.
        ASSERT_EQ(kinds(), (Kinds{MG_EV_WS_CTL, MG_EV_WS_MSG, MG_EV_WS_MSG})) << piece;
        EXPECT_EQ(events_[0].data, "hi");
        EXPECT_EQ(events_[0].flags, 0x80 | WEBSOCKET_OP_PING);
        EXPECT_EQ(events_[1].data, "{\"enable\":true}");
        // The joined message has the opcode of its first fragment and the final bit of its last.
        EXPECT_EQ(events_[1].flags, 0x80 | WEBSOCKET_OP_TEXT);
        EXPECT_EQ(events_[2].data, std::string(300, 'b'));
        EXPECT_EQ(sent(), std::string("\x8a\x02hi", 4)) << "the pong echoes the ping";
        EXPECT_EQ(c_->recv.len, 0u);
    }
}

TEST_F(HttpWebSocket, ProtocolFaultsCloseWithTheirStatus) {
    // The "too big" case sends just 14 bytes, the size of the longest header (2 + 8 + 4), so the
    // refusal must rest on the announced length. The joined case fills the limit exactly and
    // exceeds it by one byte in the next fragment.
    struct Case {
        const char* what;
        std::string bytes;
        uint16_t status;
    } cases[] = {
        {"unmasked", frame(WEBSOCKET_OP_TEXT, "x", true, false), 1002},
        {"reserved bit", std::string("\xc1\x80\0\0\0\0", 6), 1002},
        {"reserved opcode", frame(3, "x"), 1002},
        {"lone continuation", frame(WEBSOCKET_OP_CONTINUE, "x"), 1002},
        {"message inside a message", frame(WEBSOCKET_OP_TEXT, "a", false) + frame(WEBSOCKET_OP_TEXT, "b"), 1002},
        {"fragmented ping", frame(WEBSOCKET_OP_PING, "x", false), 1002},
        {"long ping", frame(WEBSOCKET_OP_PING, std::string(126, 'p')), 1002},
        {"one-byte close", frame(WEBSOCKET_OP_CLOSE, "x"), 1002},
        {"too big", frame(WEBSOCKET_OP_BINARY, std::string(MG_WS_MAX_MESSAGE + 1, 'x')).substr(0, 14), 1009},
        {"too big joined",
         frame(WEBSOCKET_OP_BINARY, std::string(MG_WS_MAX_MESSAGE, 'x'), false) + frame(WEBSOCKET_OP_CONTINUE, "y"),
         1009},
        {"bad text", frame(WEBSOCKET_OP_TEXT, "\xc0\xaf"), 1007},
        {"surrogate", frame(WEBSOCKET_OP_TEXT, "\xed\xa0\x80"), 1007},
        {"cut sequence", frame(WEBSOCKET_OP_TEXT, "ab\xe2\x82"), 1007},
    };
    for(const auto& c : cases) {
        TearDown();
        SetUp();
        open();
        feed(c.bytes);
        // A close frame carries its status high byte first: 1002 is 0x03EA, giving 88 02 03 EA.
        std::string expected = {'\x88', '\x02', char(c.status >> 8), char(c.status & 0xFF)};
        EXPECT_EQ(sent(), expected) << c.what;
        EXPECT_TRUE(c_->is_draining) << c.what;
        for(const auto& e : events_) EXPECT_NE(e.ev, MG_EV_WS_MSG) << c.what;
    }
}

TEST_F(HttpWebSocket, ACloseIsEchoedAndValidTextPasses) {
    open();
    // The close payload is split into two literals because b is a hexadecimal digit and would
    // otherwise be read as part of the \xe8 escape. The "late" frame after the close must produce
    // no event.
    feed(frame(WEBSOCKET_OP_TEXT, "h\xc3\xa9llo \xf0\x9f\x98\x80") +
         frame(WEBSOCKET_OP_CLOSE, "\x03\xe8"
                                   "bye") +
         frame(WEBSOCKET_OP_TEXT, "late"));
    ASSERT_EQ(kinds(), (Kinds{MG_EV_WS_MSG, MG_EV_WS_CTL}));
    EXPECT_EQ(events_[1].data, "\x03\xe8"
                               "bye");
    // The answer repeats the status 1000 (0x03E8) but not the reason text, which only the event
    // carries.
    EXPECT_EQ(sent(), std::string("\x88\x02\x03\xe8", 4));
    EXPECT_TRUE(c_->is_draining);
}

TEST_F(HttpWebSocket, SentFramesUseTheShortestLengthForm) {
    // The lengths lie on both sides of each change of form: 125 fits the second byte, 126 and
    // 65535 use two more, 65536 uses eight. Header strings are given explicit sizes because they
    // may contain zero bytes.
    struct Case {
        size_t len;
        std::string header;
    } cases[] = {
        {0, std::string("\x82\x00", 2)},
        {125, std::string("\x82\x7d", 2)},
        {126, std::string("\x82\x7e\x00\x7e", 4)},
        {65535, std::string("\x82\x7e\xff\xff", 4)},
        {65536, std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for(const auto& c : cases) {
        std::string payload(c.len, 'p');
        // The return value counts header and payload, so 126 bytes give 130. No handshake is made
        // first; framing works without it.
        EXPECT_EQ(mg_ws_send(c_, payload.data(), payload.size(), WEBSOCKET_OP_BINARY), c.header.size() + c.len);
        EXPECT_EQ(sent(), c.header + payload) << c.len;
    }
}

} // namespace

// ---- Client ----

TEST_F(HttpConn, AClientHandsUpTheResponseHeadThenTheBodyRawIncludingBytesThatCameWithIt) {
    // The fixture installs the server side handler, so it is replaced before any byte arrives.
    c_->pfn = mg_http_client_protocol;
    std::string raw;
    on_event_ = [&](mg_connection* c, int ev, void*) {
        if(ev == MG_EV_READ && c->pfn == nullptr) {
            raw.append(reinterpret_cast<char*>(c->recv.buf), c->recv.len);
            mg_iobuf_del(&c->recv, 0, c->recv.len);
        }
    };
    // The head has 45 bytes, so the seventh piece of 7 holds its last 3 and "abcd"; "ef" follows
    // in the next.
    feed("HTTP/1.1 404 Not Found\r\nContent-Length: 6\r\n\r\nabcdef", 7);
    ASSERT_EQ(kinds(), (std::vector<int>{MG_EV_HTTP_HDRS}));
    // For a response, the second word of the first line, the status code, is found in the uri
    // field.
    EXPECT_EQ(events_[0].uri, "404");
    EXPECT_EQ(raw, "abcdef");
    // No callback clears pfn in this test; the client handler removes itself once the head is
    // complete.
    EXPECT_EQ(c_->pfn, nullptr);
}

TEST_F(HttpConn, AClientRefusesWhatIsNoResponseHead) {
    // The four cases are a request instead of a response, a status with a letter in it, a negative
    // length, and a head that passes the size limit without ending.
    const std::string refused[] = {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 2x0 OK\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nX: " + std::string(MG_HTTP_MAX_HEAD, 'a')};
    for(const std::string& head : refused) {
        SCOPED_TRACE(head.substr(0, 40));
        mg_mgr_free(&mgr_);
        mg_mgr_init(&mgr_);
        // Clearing comes after the old manager is freed, so an event raised by that does not count
        // towards the single one expected below.
        events_.clear();
        c_ = mg_wrapfd(&mgr_, -1, handler, this);
        c_->pfn = mg_http_client_protocol;
        feed(head);
        ASSERT_EQ(kinds().size(), 1u);
        EXPECT_EQ(kinds()[0], MG_EV_ERROR);
        // A refused response closes the connection at once, while a refused request drains so that
        // its error reply can still be sent.
        EXPECT_TRUE(c_->is_closing);
    }
}
