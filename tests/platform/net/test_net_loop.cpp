// The event manager over the TCP/IP stack's loopback interface, in virtual time: UDP and TCP connections and
// their events, the SNTP client, DNS lookups, timers, wake-ups, draining, and the port's DNS choice and log
// lines. The stack is process-wide, so every case runs in a process of its own (as ctest runs them).

#include <gtest/gtest.h>

#include <core_test.h>
#include <sim_test.h>

#include "net_http_fixture.h"

#include <mg_net.h>
#include <mongoose_glue.h>
#include <network.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_random.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs clients and small scripted servers inside one event manager and checks the order of the
// events they receive. The fixture's run() brings the network up, hands the test body a manager on
// a service thread and takes both down afterwards. Handlers reach their state through fn_data:
// record() fills a Seen, the servers read their own structures. Traffic and timers advance while
// the manager is polled, so a test queues work, polls until the recorded state shows the result,
// then compares. That state is local to the body, so it must stay alive until its connection is
// closed or fn_data is cleared.
struct Seen {
    std::vector<std::string> events;
    int64_t sntp_ms = -1;
    std::string data;
    std::string error;
};

const char* event_name(int ev) {
    // The event number is the index, so the order here must follow the MG_EV constants; a number
    // outside the table gives "?".
    static const char* const kNames[] = {"ERROR", "OPEN",  "POLL",  "RESOLVE", "CONNECT", "ACCEPT",
                                         "READ",  "WRITE", "CLOSE", "SNTP",    "WAKEUP"};
    return ev >= 0 && ev < int(sizeof(kNames) / sizeof(kNames[0])) ? kNames[ev] : "?";
}

// Records every event but POLL.
void record(mg_connection* c, int ev, void* ev_data) {
    auto* seen = static_cast<Seen*>(c->fn_data);
    // run() clears fn_data before it frees the manager, and the closes still arrive here, so null
    // has to be accepted. POLL is dropped because it would come once per poll and make exact event
    // lists impossible.
    if(seen == nullptr || ev == MG_EV_POLL) return;
    seen->events.push_back(event_name(ev));
    // What ev_data points to depends on the event, so each cast is valid only under its own event
    // check.
    if(ev == MG_EV_SNTP_TIME) seen->sntp_ms = *static_cast<int64_t*>(ev_data);
    if(ev == MG_EV_ERROR) seen->error = static_cast<const char*>(ev_data);
    if(ev == MG_EV_WAKEUP) {
        auto* s = static_cast<struct mg_str*>(ev_data);
        // A wake-up replaces the data, whereas READ below appends, so a stream that arrives in
        // pieces adds up.
        seen->data.assign(s->buf, s->len);
    }
    if(ev == MG_EV_READ) {
        seen->data.append(reinterpret_cast<char*>(c->recv.buf), c->recv.len);
        // Consumes what was just copied. Left in the buffer, the same bytes would be appended
        // again at the next READ.
        mg_iobuf_del(&c->recv, 0, c->recv.len);
    }
}

using Strings = std::vector<std::string>;

// Gives each test a live stack and a manager through run(). A test body must not keep the manager
// or its connections, since both are gone when run() returns.
class NetLoopTest : public sim_test::CoreTest {
  protected:
    // The Wi-Fi stand-in, the stack and the port, then `body` on a registered thread with a fresh manager.
    void run(const std::function<void(mg_mgr*)>& body) {
        sim_test::run([&] {
            teko_hal_random_init();
            teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
            // As in the start-up, the network finds the Wi-Fi service up.
            teko_record_open(RECORD_WIFI);
            teko_record_close(RECORD_WIFI);
            network_on_system_start();
            network_ = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
            // Registers this thread with the network before it uses a socket. A thread that a test
            // spawns has to do the same for itself.
            network_init_current_thread(network_);
            mg_mgr mgr;
            mg_mgr_init(&mgr);
            body(&mgr);
            // The handlers' records lived in the body: the closes at the end go unrecorded.
            for(mg_connection* c = mgr.conns; c != nullptr; c = c->next) c->fn_data = nullptr;
            // Frees the manager while the thread is still registered and the network record is
            // still open, because closing connections works on the stack. The two are then undone
            // in reverse order.
            mg_mgr_free(&mgr);
            network_deinit_current_thread(network_);
            teko_record_close(RECORD_NETWORK);
        });
    }

    // Returns when the condition holds or when the limit runs out and does not tell which, so
    // callers check the state again afterwards. The condition is tested before the first poll.
    static void poll_until(mg_mgr* mgr, const std::function<bool()>& done, uint32_t limit_ms = 60000) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        uint32_t start = teko_get_tick();
        while(!done() && teko_get_tick() - start < limit_ms) mg_mgr_poll(mgr, 100);
    }

    // Set by run() before the body starts, for tests that register further threads.
    Network* network_ = nullptr;
};

// An SNTP server on a UDP listener: a stray datagram first, then the answer to the request.
struct SntpServer {
    // NTP counts seconds from 1900, so the tests add 2208988800 to a Unix time: 1748772000 +
    // 2208988800 = 3957760800, which still fits 32 bits.
    uint32_t seconds;
    int requests = 0;
};

void sntp_server(mg_connection* c, int ev, void*) {
    if(ev != MG_EV_READ) return;
    auto* server = static_cast<SntpServer*>(c->fn_data);
    if(server == nullptr) return;
    server->requests++;
    // The first byte holds version 4 and mode 4, a server's answer; the second is stratum 1. The
    // other bytes start as zero, so the first datagram carries no originate timestamp.
    unsigned char reply[48] = {0x24, 1};
    // Writes the transmit time at offset 40, high byte first: 3957760800 becomes 235, 230, 163,
    // 32. The fraction in bytes 44 to 47 stays zero, so the client arrives at a whole second.
    for(int i = 0; i < 4; i++) reply[40 + i] = uint8_t(server->seconds >> (24 - 8 * i));
    mg_send(c, reply, sizeof(reply)); // no echo of the request: not an answer to it
    // Copies the request's transmit timestamp into the originate field, by which a client matches
    // an answer to its request. The request must still be in the receive buffer here, so it is
    // deleted last.
    std::memcpy(reply + 24, c->recv.buf + 40, 8);
    mg_send(c, reply, sizeof(reply));
    mg_iobuf_del(&c->recv, 0, c->recv.len);
}

TEST_F(NetLoopTest, SntpClientTakesTheAnswerToItsRequestThenCloses) {
    run([](mg_mgr* mgr) {
        SntpServer server{uint32_t(1748772000ull + 2208988800ull)};
        ASSERT_NE(mg_listen(mgr, "udp://127.0.0.1:1123", sntp_server, &server), nullptr);
        Seen seen;
        ASSERT_NE(mg_sntp_connect(mgr, "udp://127.0.0.1:1123", record, &seen), nullptr);
        // The empty check guards back(), which is undefined on an empty vector.
        poll_until(mgr, [&] { return !seen.events.empty() && seen.events.back() == "CLOSE"; });
        EXPECT_EQ(server.requests, 1);
        // Seconds since 1900 turned into Unix milliseconds: (3957760800 - 2208988800) * 1000.
        EXPECT_EQ(seen.sntp_ms, 1748772000000);
        // The stray datagram is read and ignored; the answer raises the time before its own READ.
        EXPECT_EQ(seen.events, (Strings{"OPEN", "CONNECT", "WRITE", "READ", "SNTP", "READ", "CLOSE"}));
    });
}

TEST_F(NetLoopTest, SilentSntpServerDrainsToACloseWithoutTime) {
    run([](mg_mgr* mgr) {
        Seen seen;
        mg_connection* c = mg_sntp_connect(mgr, "udp://127.0.0.1:1124", record, &seen);
        uint32_t start = teko_get_tick();
        // Lets 30 virtual seconds pass whatever happens. The event list after it shows that the
        // client neither repeats its request nor gives up by itself in that time.
        poll_until(mgr, [&] { return teko_get_tick() - start >= 30000; });
        EXPECT_EQ(seen.events, (Strings{"OPEN", "CONNECT", "WRITE"}));
        // Draining closes a connection once its send buffer is empty. Nothing is queued here, so a
        // single poll is enough, and c must not be used after it.
        c->is_draining = 1;
        mg_mgr_poll(mgr, 1000);
        EXPECT_EQ(seen.events.back(), "CLOSE");
        EXPECT_EQ(seen.sntp_ms, -1);
        EXPECT_EQ(mgr->conns, nullptr);
    });
}

TEST_F(NetLoopTest, ClientErrorsCloseTheConnection) {
    run([](mg_mgr* mgr) {
        struct Case {
            const char* url;
            const char* error;
        } cases[] = {
            {"", "bad URL"},
            {"udp://10.0.4.21", "bad URL"},
            {"udp://10.0.4.21:0", "bad URL"},
            {"ftp://10.0.4.21:80", "unsupported scheme ftp"},
            {"udp://name.example:123", "DNS: cannot ask for name.example"}, // the manager has no DNS server
        };
        // Each URL must fail inside mg_connect itself, as the error text is checked before any
        // poll. CLOSE then takes one poll, which also ends the connection while this iteration's
        // Seen still exists.
        for(const Case& c : cases) {
            Seen seen;
            mg_connect(mgr, c.url, record, &seen);
            EXPECT_NE(seen.error.find(c.error), std::string::npos) << c.url << ": " << seen.error;
            mg_mgr_poll(mgr, 0);
            EXPECT_EQ(seen.events, (Strings{"OPEN", "ERROR", "CLOSE"})) << c.url;
        }
    });
}

// Relies on record() having moved the received bytes into seen->data, and sends them back from
// there. Accepted connections inherit the listener's fn_data, so both share one Seen.
void echo(mg_connection* c, int ev, void* ev_data) {
    record(c, ev, ev_data);
    auto* seen = static_cast<Seen*>(c->fn_data);
    if(ev == MG_EV_READ && c->is_accepted && seen != nullptr) {
        mg_send(c, seen->data.data(), seen->data.size());
        // Without this the next READ would echo the earlier bytes once more.
        seen->data.clear();
    }
}

TEST_F(NetLoopTest, TcpListenerAcceptsAndEchoes) {
    run([](mg_mgr* mgr) {
        Seen server, client;
        mg_connection* listener = mg_listen(mgr, "tcp://127.0.0.1:7001", echo, &server);
        ASSERT_NE(listener, nullptr);
        // The refused listener leaves no trace in the server's events: the two OPENs checked below
        // belong to the first listener and to the accepted connection.
        EXPECT_EQ(mg_listen(mgr, "tcp://127.0.0.1:7001", echo, &server), nullptr) << "port in use";
        mg_connection* c = mg_connect(mgr, "tcp://127.0.0.1:7001", record, &client);
        // Written before the connection is up. The bytes wait in the send buffer and go out after
        // CONNECT, hence the WRITE behind it.
        mg_printf(c, "ping %d", 1);
        poll_until(mgr, [&] { return client.data == "ping 1"; });
        EXPECT_EQ(client.data, "ping 1");
        EXPECT_EQ(client.events, (Strings{"OPEN", "CONNECT", "WRITE", "READ"}));
        EXPECT_EQ(server.events, (Strings{"OPEN", "OPEN", "ACCEPT", "READ", "WRITE"}));

        // Draining: everything queued still goes out, then the peer sees the close.
        std::string big(20000, 'x');
        client.data.clear();
        mg_send(c, big.data(), big.size());
        c->is_draining = 1;
        poll_until(mgr, [&] { return server.events.back() == "CLOSE"; });
        EXPECT_EQ(client.events.back(), "CLOSE");
        EXPECT_EQ(server.events.back(), "CLOSE");
        // Both ends of the connection have left the list, so c is no longer valid here.
        EXPECT_EQ(mgr->conns, listener);
    });
}

TEST_F(NetLoopTest, TimersFireOnTimeAcrossPolls) {
    run([](mg_mgr* mgr) {
        std::vector<uint32_t> once, repeat, now;
        // Captures nothing, so it converts to the plain function pointer a timer takes; the vector
        // to fill comes in through arg.
        auto stamp = [](void* arg) { static_cast<std::vector<uint32_t>*>(arg)->push_back(teko_get_tick()); };
        uint32_t start = teko_get_tick();
        mg_timer_add(mgr, 1500, MG_TIMER_ONCE, stamp, &once);
        mg_timer_add(mgr, 1000, MG_TIMER_REPEAT, stamp, &repeat);
        // RUN_NOW fires at the first poll and then once per period: 0 and 2000 within the 3500 ms,
        // with 4000 out of reach.
        mg_timer* run_now = mg_timer_add(mgr, 2000, MG_TIMER_REPEAT | MG_TIMER_RUN_NOW, stamp, &now);
        // A long poll wait is cut short by the next timer.
        while(teko_get_tick() - start < 3500) mg_mgr_poll(mgr, int(3500 - (teko_get_tick() - start)));
        // Goes through pointers to change the vectors themselves, turning absolute ticks into
        // offsets from start.
        for(auto& v : {&once, &repeat, &now}) {
            for(uint32_t& t : *v) t -= start;
        }
        EXPECT_EQ(once, (std::vector<uint32_t>{1500}));
        EXPECT_EQ(repeat, (std::vector<uint32_t>{1000, 2000, 3000}));
        EXPECT_EQ(now, (std::vector<uint32_t>{0, 2000}));
        // The timer has to leave the list before the next step, which writes to the head of that
        // list directly.
        mg_timer_free(&mgr->timers, run_now);
        // A due time more than a period ahead (the clock wrapped) is brought back within one period.
        mgr->timers->expire = mg_millis() + 100000;
        repeat.clear();
        uint32_t later = teko_get_tick();
        while(teko_get_tick() - later < 1500) mg_mgr_poll(mgr, int(1500 - (teko_get_tick() - later)));
        // With a period of 1000 ms, a window of 1500 ms has room for one firing. Had the due time
        // stayed 100000 ms ahead, there would be none.
        EXPECT_EQ(repeat.size(), 1u);
    });
}

TEST_F(NetLoopTest, WakeupFromAnotherThreadReachesTheConnection) {
    run([this](mg_mgr* mgr) {
        // Sending fails until mg_wakeup_init has set up the receiving side.
        EXPECT_FALSE(mg_wakeup(mgr, 1, "x", 1)) << "no receiver yet";
        ASSERT_TRUE(mg_wakeup_init(mgr));
        Seen seen, other;
        mg_connection* c = mg_listen(mgr, "udp://127.0.0.1:1200", record, &seen);
        mg_listen(mgr, "udp://127.0.0.1:1201", record, &other);
        // The other thread gets the id as a plain number and never touches the connection, which
        // belongs to the polling thread.
        unsigned long id = c->id;
        Network* network = network_;
        sim_test::spawn("Waker", 15, [mgr, id, network] {
            network_init_current_thread(network);
            // An unknown id still returns true: the result tells that the message was sent, not
            // that a connection took it. The check on "other" below shows that it is not handed to
            // someone else.
            EXPECT_TRUE(mg_wakeup(mgr, 9999, "lost", 4));
            EXPECT_TRUE(mg_wakeup(mgr, id, "hello", 5));
            network_deinit_current_thread(network);
        });
        poll_until(
            mgr, [&] { return !seen.data.empty(); }, 5000);
        EXPECT_EQ(seen.data, "hello");
        EXPECT_EQ(seen.events, (Strings{"OPEN", "WAKEUP"}));
        EXPECT_EQ(other.events, (Strings{"OPEN"}));
    });
}

// A DNS server on a UDP listener that answers every A question with 127.0.0.1.
void dns_server(mg_connection* c, int ev, void*) {
    if(ev != MG_EV_READ) return;
    // The reply is built from a copy of the query, which keeps its transaction id and its question
    // as the resolver expects them.
    std::vector<unsigned char> a(c->recv.buf, c->recv.buf + c->recv.len);
    // Flags 0x8180 mark a response without error, with recursion desired and available. Byte 7 is
    // the low byte of the answer count.
    a[2] = 0x81, a[3] = 0x80, a[7] = 1;
    // The name is a pointer to offset 12, where the question starts after the header. Then come
    // type A, class IN, a lifetime of 60 seconds, a length of 4 and the address. Inside this
    // function the array hides the handler of the same name.
    unsigned char record[] = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
    a.insert(a.end(), record, record + sizeof(record));
    mg_send(c, a.data(), a.size());
    mg_iobuf_del(&c->recv, 0, c->recv.len);
}

TEST_F(NetLoopTest, HostNamesResolveThroughTheManagersServerOrTimeOut) {
    run([](mg_mgr* mgr) {
        mg_listen(mgr, "udp://127.0.0.1:1053", dns_server, nullptr);
        SntpServer server{uint32_t(1748772000ull + 2208988800ull)};
        mg_listen(mgr, "udp://127.0.0.1:1123", sntp_server, &server);
        mgr->dns4.url = "udp://127.0.0.1:1053";
        Seen seen;
        mg_sntp_connect(mgr, "udp://time.example:1123", record, &seen);
        // back() needs no empty check here because OPEN is recorded within the connect call.
        poll_until(mgr, [&] { return seen.events.back() == "CLOSE"; });
        EXPECT_EQ(seen.events, (Strings{"OPEN", "RESOLVE", "CONNECT", "WRITE", "READ", "SNTP", "READ", "CLOSE"}));
        EXPECT_EQ(seen.sntp_ms, 1748772000000);

        // The resolver connection of the first lookup still leads to the working server, so it is
        // closed together with the change of URL.
        mgr->dns4.c->is_closing = 1;
        mgr->dns4.url = "udp://127.0.0.1:1054"; // nobody there
        Seen lost;
        uint32_t start = teko_get_tick();
        mg_connect(mgr, "udp://time.example:1123", record, &lost);
        poll_until(mgr, [&] { return lost.events.back() == "CLOSE"; });
        EXPECT_EQ(lost.events, (Strings{"OPEN", "ERROR", "CLOSE"}));
        EXPECT_EQ(lost.error, "DNS timeout for time.example");
        EXPECT_GE(teko_get_tick() - start, uint32_t(mgr->dnstimeout));
        // The timeout is noticed during a poll, and one poll may wait up to 100 ms, so some
        // lateness is allowed.
        EXPECT_LT(teko_get_tick() - start, uint32_t(mgr->dnstimeout) + 200);
    });
}

TEST_F(NetLoopTest, PortPicksTheWifiDnsServerOrTheFallback) {
    run([](mg_mgr* mgr) {
        auto* wifi = static_cast<Wifi*>(teko_record_open(RECORD_WIFI));
        WifiInfo info = {};
        info.state = WifiStateConnected;
        info.ip_config.ip4.dns = {{192, 168, 1, 1}};
        teko_state_set(wifi_get_state(wifi), &info);
        mongoose_dns_init(mgr);
        EXPECT_STREQ(mgr->dns4.url, "udp://192.168.1.1:53");
        // A second init replaces the copy and closes the open resolver connection.
        Seen seen;
        // Connecting by name starts a lookup, which opens the resolver connection the next lines
        // need.
        mg_connect(mgr, "udp://time.example:123", record, &seen);
        ASSERT_NE(mgr->dns4.c, nullptr);
        // Kept aside so that the old connection can be checked after the second init. It is still
        // valid then, as no poll runs in between to remove it.
        mg_connection* resolver = mgr->dns4.c;
        // A cleared WifiInfo offers no DNS server, which leads to the fallback.
        info = {};
        teko_state_set(wifi_get_state(wifi), &info);
        mongoose_dns_init(mgr);
        EXPECT_STREQ(mgr->dns4.url, mongoose_dns_fallback_url());
        // Compares addresses, not text: init stores its own copy, while deinit below puts the
        // pointer back to the constant.
        EXPECT_NE(mgr->dns4.url, mongoose_dns_fallback_url()) << "a copy";
        EXPECT_TRUE(resolver->is_closing);
        mongoose_dns_deinit(mgr);
        EXPECT_EQ(mgr->dns4.url, mongoose_dns_fallback_url()) << "the constant";
        // A repeated deinit must find the constant and leave it alone.
        mongoose_dns_deinit(mgr);
        EXPECT_EQ(mgr->dns4.url, mongoose_dns_fallback_url());
        teko_record_close(RECORD_WIFI);
    });
}

std::string g_log;

void capture(const uint8_t* data, size_t size, void*) {
    g_log.append(reinterpret_cast<const char*>(data), size);
}

TEST_F(NetLoopTest, LogLinesCarryTheLevelTagFunctionAndLine) {
    run([](mg_mgr*) {
        EXPECT_EQ(mg_log_level, MG_LL_INFO) << "set by the start-up";
        // Removal at the end passes the same pair of function and context.
        teko_log_add_handler({capture, nullptr});
        struct Case {
            int level;
            const char* colour_letter;
        } cases[] = {{1, "\e[0;31m[E]"}, {2, "\e[0;32m[I]"}, {3, "\e[0;34m[D]"}, {4, "\e[0;35m[T]"}, {7, "\e[0m[ ]"}};
        // Levels 3 and 4 are written although the threshold is INFO, so the prefix and log
        // functions do not filter; MG_DEBUG below does. Level 7 stands for one without a letter or
        // colour of its own.
        for(const Case& c : cases) {
            g_log.clear();
            mg_log_prefix(c.level, "file.c", 42, "fn");
            mg_log("value %d", 5);
            // The tick is read after the line was logged and still matches, because virtual time
            // does not move between the two.
            std::string expected =
                std::to_string(teko_get_tick()) + " " + c.colour_letter + "[Mongoose] \e[0mfn:42 value 5\r\n";
            EXPECT_EQ(g_log, expected);
        }
        g_log.clear();
        MG_DEBUG(("hidden"));
        EXPECT_EQ(g_log, "") << "above the level";
        teko_log_remove_handler({capture, nullptr});
    });
}

// The HTTP layer over the stack's TCP: pipelined keep-alive requests, a file body that outgrows the socket's
// send buffer, and a WebSocket echo, as a browser would meet them.
void http_server(mg_connection* c, int ev, void* ev_data) {
    // The listener's fn_data carries the serving options, and accepted connections inherit it.
    auto* opts = static_cast<mg_http_serve_opts*>(c->fn_data);
    if(ev == MG_EV_HTTP_MSG) {
        auto* hm = static_cast<mg_http_message*>(ev_data);
        if(mg_strcmp(hm->uri, mg_str("/api/version")) == 0) {
            // Each %m takes a print function and its arguments. For mg_print_esc these are a
            // length, where 0 means up to the terminator, and the text, which comes out quoted.
            // The body has 24 characters and a newline, hence the Content-Length of 25 in the
            // test.
            mg_http_reply(c, 200, "Content-Type: application/json\r\n", "{%m:%m}\n", mg_print_esc, 0, "api_semver",
                          mg_print_esc, 0, "27.15.0");
        } else if(mg_strcmp(hm->uri, mg_str("/ws")) == 0) {
            mg_ws_upgrade(c, hm, nullptr);
        } else {
            mg_http_serve_dir(c, hm, opts);
        }
    } else if(ev == MG_EV_WS_MSG) {
        auto* wm = static_cast<mg_ws_message*>(ev_data);
        mg_ws_send(c, wm->data.buf, wm->data.len, WEBSOCKET_OP_TEXT);
    }
}

TEST_F(NetLoopTest, HttpOverTcpKeepsTheConnectionAndStreamsFiles) {
    run([](mg_mgr* mgr) {
        net_test::MemoryFs files;
        std::string big;
        // The pattern repeats every 23 bytes, which does not divide the usual block sizes: 4096
        // leaves a remainder of 2, so a lost or doubled block of that size shifts the letters.
        for(int i = 0; i < 100000; i++) big += char('A' + i % 23);
        files.files["/www/big.bin"] = big;
        mg_http_serve_opts opts{};
        opts.root_dir = "/www";
        opts.fs = net_test::memory_fs(&files);
        ASSERT_NE(mg_http_listen(mgr, "http://127.0.0.1:8080", http_server, &opts), nullptr);
        EXPECT_EQ(mg_http_listen(mgr, "https://127.0.0.1:8443", http_server, &opts), nullptr);
        Seen client;
        mg_connection* c = mg_connect(mgr, "tcp://127.0.0.1:8080", record, &client);
        // Both requests are queued at once, before the connection is up, so the server finds the
        // second behind the first and has to answer in order.
        mg_printf(c, "GET /api/version HTTP/1.1\r\nHost: d\r\n\r\nGET /big.bin HTTP/1.1\r\nHost: d\r\n\r\n");
        const std::string version = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 25\r\n\r\n"
                                    "{\"api_semver\":\"27.15.0\"}\n";
        poll_until(mgr, [&] { return client.data.size() >= version.size() + big.size(); });
        ASSERT_GE(client.data.size(), version.size() + big.size());
        EXPECT_EQ(client.data.substr(0, version.size()), version);
        EXPECT_NE(client.data.find("Content-Length: 100000\r\n"), std::string::npos);
        // Compared as a bool, so that a mismatch does not print 100000 bytes.
        EXPECT_TRUE(client.data.substr(client.data.size() - big.size()) == big);
        // Shows that the file is read in pieces rather than loaded whole; the next check shows
        // that its handle is closed after the last one.
        EXPECT_LE(files.largest_read, 4096u);
        EXPECT_EQ(files.open_handles, 0);

        client.data.clear();
        mg_printf(c, "GET /ws HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        // A final text frame (0x81), masked and two bytes long (0x82), then the mask 1, 2, 3, 4.
        // The payload is XORed with the first two mask bytes. It is sent right behind the upgrade
        // request, so the server must keep bytes that follow the request for the WebSocket layer.
        const unsigned char frame[] = {0x81, 0x82, 1, 2, 3, 4, 'h' ^ 1, 'i' ^ 2};
        mg_send(c, frame, sizeof(frame));
        poll_until(
            mgr, [&] { return client.data.size() >= 4 && client.data.substr(client.data.size() - 4) == "\x81\x02hi"; });
        // The status line is 32 characters plus CR and LF, which makes 34.
        EXPECT_EQ(client.data.substr(0, 34), "HTTP/1.1 101 Switching Protocols\r\n");
        // The echo comes back unmasked, as frames from a server do: 0x81, the length 2 and the
        // plain text.
        EXPECT_EQ(client.data.substr(client.data.size() - 4), "\x81\x02hi");
    });
}

} // namespace
