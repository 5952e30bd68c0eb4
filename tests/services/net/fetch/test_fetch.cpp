// The client against python3's http.server on this machine's loopback, reached from the device's stack through
// a relay, in real time: bodies with and without a length, short and stalled ones, error pages, what goes on the
// wire, and stops.

#include <gtest/gtest.h>

#include <core_test.h>
#include <host_relay.h>
#include <sim_test.h>
#include <temp_folder.h>
#include <update_server.h>

#include <fetch.h>
#include <mongoose_glue.h>
#include <network.h>
#include <wifi.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_random.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gathers what the callbacks of one run deliver. Text is appended, so a body that arrives in
// pieces ends up whole, and a Seen passed to two runs holds the text of both.
struct Seen {
    // Each error message is followed by ";", so an empty string means the error callback never ran
    // and two messages would show as two.
    std::string head, body, errors;
    FetchProgress last{};
    int progress_reports = 0;
};

// Byte i holds i % 251. As 251 divides no power of two, a lost or repeated block of such a size
// shifts the values: byte 1024 is 20, not 0, so the comparison notices it.
std::string pattern(size_t n) {
    std::string out(n, '\0');
    for(size_t i = 0; i < n; i++) out[i] = char(i % 251);
    return out;
}

class FetchTest : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        sim_test::CoreTest::SetUp();
        // The stream is a temporary, destroyed at the end of the statement. That flushes and
        // closes the file before the server starts.
        std::ofstream(root_.path() + "/big.bin", std::ios::binary) << pattern(200000);
        server_ = std::make_unique<sim_test::UpdateServer>(root_.path());
        ASSERT_TRUE(server_->ready());
    }

    // The stack with relays from 127.0.0.1:80 and :8081 on it to the server, then `body` on a firmware thread.
    void run(const std::function<void()>& body) {
        sim_test::run(
            [&] {
                sim_test::start_reaper();
                teko_hal_random_init();
                teko_thread_start(teko_thread_alloc_service("WifiSrv", 4096, wifi_srv, nullptr));
                network_on_system_start();
                {
                    // The relays and the name server live in this inner block, so they are there
                    // for all of `body` and are torn down as soon as it has returned.
                    sim_test::HostRelay plain("127.0.0.1", 80, server_->port());
                    sim_test::HostRelay other("127.0.0.1", 8081, server_->port());
                    sim_test::NameServer names("127.0.0.1", {{"updates.test", "127.0.0.1"}});
                    auto* dns = static_cast<MongooseDns*>(teko_record_open(RECORD_MONGOOSE_DNS));
                    // The address is in network byte order as a little-endian word: its lowest
                    // byte, 0x7F, is the 127 and its highest, 0x01, the final 1. Lookups of
                    // updates.test then go to the name server above.
                    mongoose_dns_set_address(dns, 0x0100007F);
                    teko_record_close(RECORD_MONGOOSE_DNS);
                    // A failed ASSERT returns from this lambda only, so `body` is skipped while
                    // the simulator run still ends normally.
                    ASSERT_TRUE(plain.listening() && other.listening());
                    sim_test::run_as_thread(body);
                }
            },
            {.stack_words = 8192, .clock = SimClockModeReal});
    }

    // Installs all four callbacks and their context before each run, so one Fetch can serve many
    // cases in turn. The lambdas capture nothing and reach the results through the context
    // pointer, so `seen` must live until fetch_run returns.
    static FetchStatus get(Fetch* fetch, const FetchRequest& request, Seen& seen) {
        fetch_set_callback_context(fetch, &seen);
        fetch_set_header_callback(fetch, [](const uint8_t* data, size_t length, void* context) {
            static_cast<Seen*>(context)->head.append(reinterpret_cast<const char*>(data), length);
        });
        fetch_set_rx_data_callback(fetch, [](const uint8_t* data, size_t length, void* context) {
            static_cast<Seen*>(context)->body.append(reinterpret_cast<const char*>(data), length);
        });
        fetch_set_error_callback(fetch, [](const char* message, void* context) {
            static_cast<Seen*>(context)->errors += std::string(message) + ";";
        });
        fetch_set_progress_callback(fetch, [](const FetchProgress* progress, void* context) {
            auto* s = static_cast<Seen*>(context);
            // Copies the report, so after the run `last` holds the figures of the final one.
            s->last = *progress;
            s->progress_reports++;
        });
        return fetch_run(fetch, &request);
    }

    static FetchStatus get(Fetch* fetch, const char* url, Seen& seen) {
        // Value-initialised, the request has a null method, no header lines and no body, which
        // gives a plain request for the URL.
        FetchRequest request{};
        request.url = url;
        return get(fetch, request, seen);
    }

    sim_test::TempFolder root_{"fetch_root"};
    std::unique_ptr<sim_test::UpdateServer> server_;
};

// One URL and what its run must end with. `body` is what must be delivered even when the run
// fails, and `has_total` tells whether the progress reports know the full size.
struct BodyCase {
    const char* url;
    FetchStatus status;
    std::string errors, body;
    bool has_total;
};

// One Fetch runs all the cases in order, so the stalled case also shows that a run works after the
// failed one before it. A 404 counts as a successful run here: the status line reaches the header
// callback and judging it is the caller's job.
TEST_F(FetchTest, BodiesEndByTheirLengthByTheCloseOrByTheDeadline) {
    const BodyCase cases[] = {
        {"http://127.0.0.1/big.bin", FetchStatusOk, "", pattern(200000), true},
        {"http://updates.test:8081/big.bin", FetchStatusOk, "", pattern(200000), true},
        {"http://127.0.0.1/status/404", FetchStatusOk, "", "error page\n", true},
        {"http://127.0.0.1/nolength/5000", FetchStatusOk, "", pattern(5000), false},
        {"http://127.0.0.1/close/1000", FetchStatusError, "Incomplete response body;", pattern(500), true},
        {"http://127.0.0.1/stall", FetchStatusError, "Inactivity timeout;", "abc", true},
    };
    run([&] {
        Fetch* fetch = fetch_alloc();
        for(const BodyCase& c : cases) {
            SCOPED_TRACE(c.url);
            Seen seen;
            EXPECT_EQ(get(fetch, c.url, seen), c.status);
            EXPECT_EQ(seen.errors, c.errors);
            EXPECT_EQ(seen.body.size(), c.body.size());
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary bodies of up
            // to 200000 bytes. The size check above tells how much arrived.
            EXPECT_TRUE(seen.body == c.body);
            // Searching backwards from position 0 can match only at the very start, so the result
            // is 0 when the head begins with this text and npos otherwise.
            EXPECT_EQ(seen.head.rfind("HTTP/1.0 ", 0), 0u) << seen.head;
            // The blank line that ends the head is delivered with it and does not leak into the
            // body.
            EXPECT_EQ(seen.head.substr(seen.head.size() - 4), "\r\n\r\n");
            EXPECT_EQ(seen.last.has_total_download_size, c.has_total);
            // The count covers delivered bytes, not promised ones: the run cut short after 500
            // bytes reports 500.
            EXPECT_EQ(seen.last.received_download_size, c.body.size());
            EXPECT_GE(seen.progress_reports, 1);
        }
        fetch_free(fetch);
    });
}

// The echo page returns the request as its body, so comparing the body checks the exact bytes and
// order on the wire.
TEST_F(FetchTest, TheRequestCarriesTheFixedLinesThenTheCallersAndRefusesLineBreaks) {
    run([&] {
        Fetch* fetch = fetch_alloc();
        Seen plain;
        FetchRequest request{};
        // The query is sent, but the fragment after "#" is not: the request line expected below
        // stops at x=1.
        request.url = "http://127.0.0.1/echo?x=1#part";
        request.method = "POST";
        request.headers.data[0] = "X-One: 1";
        // A caller's Host line does not replace the fixed one. Both are expected, the caller's
        // after the fixed lines.
        request.headers.data[1] = "Host: other";
        request.headers.count = 2;
        const uint8_t body[] = {'h', 'i'};
        // The body is a pointer with a length and has no terminator. The 2 is also what
        // Content-length must say.
        request.body = {body, 2};
        ASSERT_EQ(get(fetch, request, plain), FetchStatusOk) << plain.errors;
        EXPECT_EQ(plain.body, "POST /echo?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; "
                              "Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/138.0.0.0 Safari/537.36\r\n"
                              "Accept: */*\r\nConnection: close\r\nContent-length: 2\r\nX-One: 1\r\nHost: other\r\n"
                              "\r\nhi");

        Seen ported;
        ASSERT_EQ(get(fetch, "http://127.0.0.1:8081/echo", ported), FetchStatusOk) << ported.errors;
        // A port other than 80 belongs in the Host line, while the request to port 80 above had
        // the bare address.
        EXPECT_NE(ported.body.find("\r\nHost: 127.0.0.1:8081\r\n"), std::string::npos) << ported.body;
        EXPECT_EQ(ported.body.find("Content-length"), std::string::npos);

        struct Refused {
            const char* method;
            std::vector<const char*> lines;
            const char* error;
        };
        // Twelve lines are the most a request may carry: thirteen are refused here, and exactly
        // twelve must pass at the end of the test.
        const std::vector<const char*> twelve(12, "X-A: 1");
        std::vector<const char*> thirteen(twelve);
        thirteen.push_back("X-A: 1");
        const Refused refused[] = {
            {"GET\r\nX-Evil: 1", {}, "Invalid request method;"},
            {nullptr, {"X-A: 1\r\nX-Evil: 1"}, "Invalid request header;"},
            {nullptr, {"X-A: 1\nX-Evil: 1"}, "Invalid request header;"},
            {nullptr, thirteen, "Too many request headers;"},
        };
        for(const Refused& r : refused) {
            SCOPED_TRACE(r.error);
            FetchRequest bad{};
            bad.url = "http://127.0.0.1/echo";
            bad.method = r.method;
            bad.headers.count = uint32_t(r.lines.size());
            // The second bound keeps the thirteenth line from being written past the array, while
            // `count` still says 13 and so triggers the refusal.
            for(size_t i = 0; i < r.lines.size() && i < FETCH_MAX_HEADERS; i++) bad.headers.data[i] = r.lines[i];
            Seen seen;
            EXPECT_EQ(get(fetch, bad, seen), FetchStatusError);
            EXPECT_EQ(seen.errors, r.error);
            // With no response head, the refusal came from the client and not from an answer of
            // the server.
            EXPECT_TRUE(seen.head.empty());
        }
        FetchRequest full{};
        full.url = "http://127.0.0.1/echo";
        for(size_t i = 0; i < twelve.size(); i++) full.headers.data[i] = twelve[i];
        full.headers.count = 12;
        Seen seen;
        EXPECT_EQ(get(fetch, full, seen), FetchStatusOk) << seen.errors;
        fetch_free(fetch);
    });
}

TEST_F(FetchTest, AStopEndsTheRunAbortedWithoutAnError) {
    run([&] {
        Fetch* fetch = fetch_alloc();
        Seen early;
        // Stopping before any run is remembered, so the next run ends at once without a response.
        fetch_stop(fetch);
        EXPECT_EQ(get(fetch, "http://127.0.0.1/echo", early), FetchStatusAborted);
        EXPECT_TRUE(early.head.empty());
        // The flag stays until a run gets past the test, so the first run resets nothing.
        EXPECT_EQ(get(fetch, "http://127.0.0.1/echo", early), FetchStatusAborted);

        // A stop from another thread once the body has begun: the stalled server would hold the run 5 s more.
        Fetch* other = fetch_alloc();
        // Shared by two threads: the data callback sets `body` on the thread inside fetch_run and
        // the stopper polls it, hence the atomic.
        struct Stop {
            Fetch* fetch;
            std::atomic<bool> body{false};
        } stop{other};
        TekoThread* stopper = teko_thread_alloc_ex(
            "Stopper", 2048,
            [](void* context) -> int32_t {
                auto* s = static_cast<Stop*>(context);
                while(!s->body.load()) teko_delay_ms(5);
                fetch_stop(s->fetch);
                return 0;
            },
            &stop);
        teko_thread_start(stopper);
        fetch_set_callback_context(other, &stop);
        fetch_set_rx_data_callback(
            other, [](const uint8_t*, size_t, void* context) { static_cast<Stop*>(context)->body.store(true); });
        // A stop must not be reported as an error, so any message here fails the test.
        fetch_set_error_callback(other, [](const char* message, void*) { ADD_FAILURE() << message; });
        FetchRequest request{};
        request.url = "http://127.0.0.1/stall";
        // Blocks until the stopper acts, as the stalled server never completes the body.
        EXPECT_EQ(fetch_run(other, &request), FetchStatusAborted);
        // The join must come before fetch_free and before `stop` leaves scope, because the stopper
        // uses both.
        teko_thread_join(stopper);
        teko_thread_free(stopper);
        fetch_free(other);
        fetch_free(fetch);
    });
}

} // namespace
