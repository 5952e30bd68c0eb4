// The web server on the board in virtual time: the card, the device's own stack with two looped-back
// interfaces ("WL" 10.0.1.1 and "EX" 10.0.2.1) and raw-TCP clients of the test. A second server on port 8081
// of the test's own carries the routes that only later route families use (uploads, replies from another
// thread), over the same dispatch.

#include <api_tokens.h>
#include <device_info.h>
#include <device_name.h>
#include <discovery_stand_in.h>
#include <mqtt.h>
#include <mqtt_stand_in.h>
#include <network.h>
#include <sysctl.h>
#include <sysctl_settings.h>
#include "route_services.h"
#include "web_server_i.h"
#include <wifi.h>

#include <log_capture.h>
#include <settings_stand_ins.h>
#include <storage_board.h>
#include <http_loop.h>
#include <tcp_loop.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_random.h>
#include <teko_hal_version.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test puts files on the host side of the card, then calls run(), which boots the board,
// starts the services in order and runs the test body against the live servers. The body sends raw
// HTTP text through over_usb or over_wifi and compares status, headers, body and whether the
// connection was closed; the interface matters because access depends on it. Most bodies are
// tables of steps, and many steps rely on the state left by earlier ones. Files are read back from
// the host afterwards. Threads that answer late are gathered in g_completers, which the tests that
// start them join before the body ends.
struct netif g_wifi;
struct netif g_usb;

using sim_test::TcpClient;

using namespace sim_test::http;

// USB callers need no credential even in key mode, so this is the way in for tests that are about
// something other than access. A wrong token is still refused with 403 here.
Reply over_usb(const std::string& text) {
    return request(&g_usb, "10.0.2.1", 80, text);
}

// Requests by this way are subject to the access mode. With the mode at its initial "disabled",
// routes such as /api/none answer 403.
Reply over_wifi(const std::string& text) {
    return request(&g_wifi, "10.0.1.1", 80, text);
}

// The test's own server: routes on the same dispatch that only later route families have.
std::atomic<int> g_completions{0};
// The other threads, made on the server's thread, joined and freed by the test.
std::vector<TekoThread*> g_completers;

// Runs on a completer thread, never on the server's. The delay leaves time for a client to drop
// its connection first. After that the order is fixed: fill the result, complete, then count.
void complete_later(void* context) {
    auto* deferred = static_cast<HttpDeferred*>(context);
    network_init_current_thread(static_cast<Network*>(teko_record_open(RECORD_NETWORK)));
    teko_delay_ms(200);
    // With its terminator "done" takes 5 of the 16 bytes that later_request asked for. It must be
    // in place before the completion, since the reply is formatted from this buffer.
    strcpy(static_cast<char*>(http_deferred_result(deferred)), "done");
    http_deferred_complete(deferred);
    // Raised after the completion has returned, so a count of 2 proves that both completions came
    // back, also the one whose client had gone.
    g_completions++;
}

// Claims an upload when its headers are in, before the body. The path argument is what follows the
// route's URI: "append" for /upload/append, which makes the upload add to the file instead of
// replacing it.
bool upload_headers(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    char target[256];
    // A missing, an empty and an overlong value all give zero or less, so one comparison covers
    // them. The decoded path and its terminator must fit in the 256 bytes.
    if(mg_http_get_var(&hm->query, "path", target, sizeof(target)) <= 0) return false;
    http_upload_start(c, hm, target, teko_string_equal_str(path, "append"));
    return true;
}

// Answers 400 whatever the request holds: an upload proper is taken by upload_headers, so a
// request that comes this far had no usable target.
bool upload_request(const TekoString*, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    mg_http_reply(c, 400, HTTP_JSON_HEADERS, "{\"error\":\"Bad Request\"}\n");
    return true;
}

// Returns true with no reply sent yet: the request counts as taken, and the answer follows when
// the thread completes the deferred. The thread is given the deferred and not the connection,
// which may be gone by the time it is done.
bool later_request(const TekoString*, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    // The lambda formats the reply from the result buffer. It captures nothing, because it is
    // passed as a plain function; all it needs comes through its two arguments.
    HttpDeferred* deferred = http_deferred_alloc(c, 16, [](struct mg_connection* conn, void* result) {
        mg_http_reply(conn, 200, HTTP_JSON_HEADERS, "{\"result\":\"%s\"}\n", static_cast<const char*>(result));
    });
    TekoThread* thread = teko_thread_alloc_ex(
        "Completer", 2048,
        [](void* context) -> int32_t {
            complete_later(context);
            return 0;
        },
        deferred);
    // Stored before the start, so that the test can join the thread however soon it ends. No lock
    // guards the vector: ReplyFromAnotherThread looks at it once its requests have been served.
    g_completers.push_back(thread);
    teko_thread_start(thread);
    return true;
}

// In the custom part the third function takes a whole request and the fourth one its headers.
// /later has no header function, so it is served once the request is complete. The /upload entry
// also takes /upload/append, as the append case of the upload test shows.
const HttpHandler kTestRoutes[] = {
    {.uri = "/upload",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, upload_request, upload_headers}},
    {.uri = "/later",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, later_request, nullptr}},
};

// A service body that never returns, so the record it opens and the route list are held for the
// whole run. The manager is static, which keeps it off the thread's 8192-byte stack.
int32_t test_server(void*) {
    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    static struct mg_mgr mgr;
    mg_mgr_init(&mgr);
    // Mongoose lets another thread wake a manager only after this call, and it needs the manager
    // initialised first. A poll may sleep for 1000 ms, while the test of /later waits 600 ms for a
    // reply that is ready after 200 ms.
    mg_wakeup_init(&mgr);
    HttpHandlersList* list = http_handlers_list_alloc();
    http_handlers_add_table(list, kTestRoutes, sizeof(kTestRoutes) / sizeof(kTestRoutes[0]));
    mg_http_listen(&mgr, "tcp://0.0.0.0:8081", http_event_handler, list);
    for(;;) mg_mgr_poll(&mgr, 1000);
}

// Fixture for all tests here. Settings and pages that the services should find at start-up are put
// on the card before run(); what they saved can be read during the body or after it.
class WebServer : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        // Set back to the defaults, so that a flag changed by one test does not reach the next one
        // in the same process.
        sim_test::sysctl_flags() = {};
        attach();
    }

    // Starts one service thread with a null context. The stack size defaults to 4096 bytes; run()
    // gives both servers 8192 and the discovery service 2048.
    static void start(const char* name, const char* appid, TekoThreadCallback body, uint32_t stack = 4096) {
        // Services are never freed; kept here they stay reachable to the leak checker.
        static auto* services = new std::vector<TekoThread*>();
        TekoThread* thread = teko_thread_alloc_service(name, stack, body, nullptr);
        services->push_back(thread);
        // Set before the start, so that the body runs under its application id from its first line
        // on.
        teko_thread_set_appid(thread, appid);
        teko_thread_start(thread);
    }

    // The services the server opens, the hooks in start-up order, both interfaces, then the server.
    void run(const std::function<void()>& body) {
        // The body runs inside the boot callback, while the kernel and the services are alive.
        // Anything that needs a delay, a record or a thread join therefore belongs in the body and
        // not after run().
        boot([&](Storage* storage) {
            // Left published: the services keep it open to the end of the run.
            teko_record_create(RECORD_STORAGE, storage);
            teko_hal_random_init();
            start("WifiSrv", "wifi", wifi_srv);
            network_on_system_start();
            sysctl_on_system_start();
            start("MqttSrv", "mqtt", mqtt_srv);
            start("DeviceNameSrv", "device_name", device_name_srv);
            start("DiscoverySrv", "discovery", discovery_srv, 2048);
            device_info_on_system_start();
            api_tokens_start();
            route_test::publish_records();
            // lwIP's interface list may be changed from outside its own thread only with the core
            // lock held. Both interfaces are added in one go, before either server starts to
            // listen.
            LOCK_TCPIP_CORE();
            sim_test::loop_add_interface(&g_wifi, "10.0.1.1", NetworkNetifWifi);
            sim_test::loop_add_interface(&g_usb, "10.0.2.1", NetworkNetifUsb);
            UNLOCK_TCPIP_CORE();
            start("WebSrv", "web_server", web_srv_start, 8192);
            start("TestSrv", "web_server", test_server, 8192);
            // Lets both servers reach their listening state; without the pause the first request
            // of a body could find no listener.
            teko_delay_ms(100);
            body();
            // Gives work that the body left running time to finish before the boot callback
            // returns.
            teko_delay_ms(500);
        });
    }

    // Volume 2 is what the device calls /ext, so www("index.html") is the host's view of
    // /ext/apps_assets/web_server/www/index.html.
    std::string www(const std::string& name) const { return host_path(2, "apps_assets/web_server/www/" + name); }

    // Writes through the host's file system, past the device's storage service, and makes missing
    // folders first. An existing file is replaced. The stream is a temporary, so the content is
    // flushed and the file closed when the call returns.
    void put(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // Reads the whole file as bytes, with no newline translation. A file that cannot be opened
    // gives an empty string, not an error.
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Sends one table of requests over USB, where no credential is needed, so that each status comes
// from the dispatch or the static files and not from the access mode.
TEST_F(WebServer, DispatchAndFixedReplies) {
    put(www("index.html"), "<p>home</p>\n");
    // Only the compressed file exists, with no plain app.js beside it. This lets the table ask
    // what happens when the client does not mention gzip (served) and when it accepts identity
    // alone (406).
    put(www("app.js.gz"), "gzipped");
    put(www("404.html"), "<p>lost</p>");
    // The reply may have more header lines than those listed. The closed flag tells apart refusals
    // that end the connection and ordinary answers that leave it open for a next request.
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::vector<std::string> lines; // header lines the reply must have
        std::string body; // empty: not compared
        bool closed;
    };
    const std::string json = "Content-Type: application/json";
    // Six cases expect a closed connection: the unknown method, both dot-dot paths, the overlong
    // path, the foreign major and the major that is no number. "/api/" with 130 letters is 135
    // bytes, more than the 128 a decoded path may take. The zero-byte case decodes to "/api/", a
    // zero and "../x", so a check that stopped at the zero would miss the dots. For the API
    // 27.15.0 a caller's 27.99.3 passes and 26.0.0 does not, except on /api/version itself.
    const Case cases[] = {
        {"version",
         get("/api/version"),
         200,
         {"Access-Control-Allow-Origin: *", "Access-Control-Allow-Headers: *", json},
         "{\"api_semver\":\"27.15.0\"}\n",
         false},
        {"version route takes nothing after it", get("/api/version/x"), 404, {}, "<p>lost</p>", false},
        {"transport over USB", get("/api/transport"), 200, {json}, "{\"type\":\"usb\"}\n", false},
        {"preflight lists the handler's methods",
         "OPTIONS /api/access/tokens HTTP/1.1\r\n\r\n",
         200,
         {"Access-Control-Allow-Methods: GET, POST, DELETE"},
         "",
         false},
        {"preflight of the access route",
         "OPTIONS /api/access HTTP/1.1\r\n\r\n",
         200,
         {"Access-Control-Allow-Methods: GET, POST"},
         "",
         false},
        {"preflight of a path no route takes",
         "OPTIONS /api/none HTTP/1.1\r\n\r\n",
         200,
         {"Access-Control-Allow-Methods: GET"},
         "",
         false},
        {"POST no route takes",
         with_body("POST", "/api/none", "{}"),
         405,
         {"Allow: GET", json},
         "{\"error\":\"Method Not Allowed\"}\n",
         false},
        {"GET no route takes", get("/api/none"), 404, {"Content-Type: text/html"}, "<p>lost</p>", false},
        {"unknown method in the header stage",
         "BREW /api/version HTTP/1.1\r\n\r\n",
         405,
         {"Allow: GET, POST, DELETE, PUT", "Connection: close"},
         "",
         true},
        {"dot-dot in the decoded path",
         get("/api/%2e%2e/x"),
         403,
         {"Connection: close"},
         "{\"error\":\"Forbidden\"}\n",
         true},
        {"zero byte hiding a dot-dot",
         get("/api/%00%2e%2e/x"),
         403,
         {"Connection: close"},
         "{\"error\":\"Forbidden\"}\n",
         true},
        {"path that does not decode into 128 bytes", get("/api/" + std::string(130, 'a')), 403, {}, "", true},
        {"foreign major version on a granted route",
         get("/api/transport", "X-API-Sem-Ver: 26.0.0\r\n"),
         405,
         {"Connection: close"},
         "{\"error\":\"Incompatible API version\"}\n",
         true},
        {"old major on the version route", get("/api/version", "X-API-Sem-Ver: 26.0.0\r\n"), 200, {}, "", false},
        {"same major, any minor", get("/api/transport", "X-API-Sem-Ver: 27.99.3\r\n"), 200, {}, "", false},
        {"major not a number",
         get("/api/transport", "X-API-Sem-Ver: x.1.0\r\n"),
         400,
         {"Connection: close"},
         "{\"error\":\"Bad Request\"}\n",
         true},
        {"access methods", "PUT /api/access HTTP/1.1\r\n\r\n", 405, {"Allow: GET, POST"}, "", false},
        {"token routes' methods",
         "PUT /api/access/tokens HTTP/1.1\r\n\r\n",
         405,
         {"Allow: GET, POST, DELETE"},
         "{\"error\":\"Method Not Allowed\"}\n",
         false},
        {"root serves index.html", get("/"), 200, {"Access-Control-Allow-Origin: *"}, "<p>home</p>\n", false},
        {"gzip sibling without Accept-Encoding", get("/app.js"), 200, {"Content-Encoding: gzip"}, "gzipped", false},
        {"gzip-only file refused", get("/app.js", "Accept-Encoding: identity\r\n"), 406, {}, "Not Acceptable\n", false},
        {"static file missing", get("/none.txt"), 404, {"Content-Type: text/html"}, "<p>lost</p>", false},
        {"static POST", with_body("POST", "/index.html", "x"), 405, {"Allow: GET"}, "", false},
    };
    run([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Reply reply = over_usb(c.request);
            // The raw reply is printed on a mismatch, as the status alone seldom tells which stage
            // refused the request.
            EXPECT_EQ(reply.status, c.status) << reply.raw;
            for(const std::string& line : c.lines) EXPECT_TRUE(reply.has(line)) << line << "\n" << reply.raw;
            if(!c.body.empty()) {
                EXPECT_EQ(reply.body, c.body);
            }
            EXPECT_EQ(reply.closed, c.closed);
        }
        // Without the custom page the 404 is plain text.
        std::filesystem::remove(www("404.html"));
        const Reply plain = over_usb(get("/none.txt"));
        EXPECT_EQ(plain.status, 404);
        EXPECT_EQ(plain.body, "Not found\n");
    });
}

// Walks the access mode from disabled through enabled to key mode on one board. Steps change state
// for those after them, so their order is part of the test.
TEST_F(WebServer, AccessModesKeyAndTheJavaScriptMark) {
    sim_test::LogCapture log;
    run([&] {
        // The function pointer picks the interface, so that a step over Wi-Fi and the same one
        // over USB differ in one entry.
        struct Step {
            const char* name;
            Reply (*via)(const std::string&);
            std::string request;
            int status;
            std::string body;
        };
        // No route takes /api/none, so it serves as a probe of the access check: 404 means the
        // request was let in and found no route, 403 that it was stopped before. Keys of 3 and 11
        // digits are refused and one of 4 is taken. Both JavaScript steps carry the right key, so
        // their different results come from the allowlist alone; "JS" and "js" also show that the
        // mark's case does not matter. The longer credential is the key with 40 zeros after it,
        // which must not pass for its matching start.
        const Step steps[] = {
            {"Wi-Fi, disabled: version is open", over_wifi, get("/api/version"), 200, ""},
            {"Wi-Fi, disabled: access is open", over_wifi, get("/api/access"), 200,
             "{\"mode\":\"disabled\",\"key_valid\":false}\n"},
            {"Wi-Fi, disabled: transport is open", over_wifi, get("/api/transport"), 200, "{\"type\":\"wifi\"}\n"},
            {"Wi-Fi, disabled: other routes refused", over_wifi, get("/api/none"), 403, ""},
            {"Wi-Fi, disabled: preflight passes", over_wifi, "OPTIONS /api/none HTTP/1.1\r\n\r\n", 200, ""},
            {"Wi-Fi may not change the mode", over_wifi, with_body("POST", "/api/access?mode=enabled", ""), 403, ""},
            {"no mode", over_usb, with_body("POST", "/api/access?key=1234", ""), 400, "{\"error\":\"Bad Request\"}\n"},
            {"unknown mode", over_usb, with_body("POST", "/api/access?mode=open", ""), 400, ""},
            {"key mode without key", over_usb, with_body("POST", "/api/access?mode=key", ""), 400, ""},
            {"3-digit key", over_usb, with_body("POST", "/api/access?mode=key&key=123", ""), 400, ""},
            {"11-digit key", over_usb, with_body("POST", "/api/access?mode=key&key=12345678901", ""), 400, ""},
            {"letters in the key", over_usb, with_body("POST", "/api/access?mode=key&key=12a4", ""), 400, ""},
            {"refused keys change nothing", over_usb, get("/api/access"), 200,
             "{\"mode\":\"disabled\",\"key_valid\":false}\n"},
            {"enabled with a key stores the key", over_usb, with_body("POST", "/api/access?mode=enabled&key=4321", ""),
             200, "{\"result\":\"OK\"}\n"},
            {"mode 1 and a key", over_usb, get("/api/access"), 200, "{\"mode\":\"enabled\",\"key_valid\":true}\n"},
            {"Wi-Fi, enabled: open to all", over_wifi, get("/api/none"), 404, ""},
            {"key mode needs the key even when one is held", over_usb, with_body("POST", "/api/access?mode=key", ""),
             400, ""},
            {"key mode", over_usb, with_body("POST", "/api/access?mode=key&key=4321", ""), 200, ""},
            {"Wi-Fi, key mode, no key", over_wifi, get("/api/none"), 403, ""},
            {"Wi-Fi, key mode, the key", over_wifi, get("/api/none", "X-API-Token: 4321\r\n"), 404, ""},
            {"Wi-Fi, key mode, a longer credential", over_wifi,
             get("/api/none", "X-API-Token: 4321" + std::string(40, '0') + "\r\n"), 403, ""},
            {"USB, key mode, no token", over_usb, get("/api/none"), 404, ""},
            {"USB, wrong token", over_usb, get("/api/none", "X-API-Token: 9999\r\n"), 403, ""},
            {"JavaScript outside its allowlist", over_usb,
             get("/api/wifi/networks", "X-kestrin-fetch: JS\r\nX-API-Token: 4321\r\n"), 403, ""},
            {"JavaScript inside its allowlist", over_usb,
             get("/api/wifi/status", "X-kestrin-fetch: js\r\nX-API-Token: 4321\r\n"), 200, ""},
        };
        for(const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const Reply reply = step.via(step.request);
            EXPECT_EQ(reply.status, step.status) << reply.raw;
            if(!step.body.empty()) {
                EXPECT_EQ(reply.body, step.body);
            }
        }
        // Loopback callers need no credential in any mode.
        const Reply loopback = request(nullptr, "127.0.0.1", 80, get("/api/none"));
        EXPECT_EQ(loopback.status, 404) << loopback.raw;
    });
    // The key is kept as its digest only.
    const std::string file = read(host_path(2, "apps_data/web_server/access.json"));
    // The tab after the colon is part of the JSON writer's layout and must be in the searched
    // text. The digest is the same one that WebServerHeldKey looks for after a start with the
    // plain key 4321.
    EXPECT_NE(file.find("\"access_key\":\t\"fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3\""),
              std::string::npos)
        << file;
    // The file holds the mode as a number: 2 is key mode, the last one set by the steps, and 1 is
    // enabled.
    EXPECT_NE(file.find("\"access_mode\":\t2"), std::string::npos) << file;
}

// The key as the settings file holds it; each case boots its own board.
class WebServerHeldKey : public WebServer, public ::testing::WithParamInterface<const char*> {};

// Whichever form the file holds, a caller with 4321 must be admitted and one without a token
// refused. Both are asked over Wi-Fi, since USB would let in a caller with no token.
TEST_P(WebServerHeldKey, IsTakenFromTheSettingsFile) {
    // In place before the boot, because the key under test is the one the server finds at
    // start-up, not one set by a request.
    put(host_path(2, "apps_data/web_server/access.json"),
        std::string("{\"access_mode\":2,\"access_key\":\"") + GetParam() + "\"}");
    run([&] {
        EXPECT_EQ(over_wifi(get("/api/none", "X-API-Token: 4321\r\n")).status, 404);
        EXPECT_EQ(over_wifi(get("/api/none")).status, 403);
    });
    const std::string file = read(host_path(2, "apps_data/web_server/access.json"));
    // The quotes make this look for 4321 as a whole value; the bare digits could also turn up
    // inside a longer string.
    EXPECT_EQ(file.find("\"4321\""), std::string::npos) << "a plain key never stays on the card\n" << file;
    // The comparison ignores case, as the test does not settle whether a digest given in capitals
    // is rewritten in small letters or kept as it was.
    std::string lower = file;
    // The cast is needed because tolower is undefined for negative values, which a signed char can
    // hold.
    for(char& ch : lower) ch = char(tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3"), std::string::npos);
}

// Two forms of the same key: the first must be replaced by its digest on the card, the second is
// the digest itself in capitals, which must be matched whatever the case of its letters.
INSTANTIATE_TEST_SUITE_P(Keys, WebServerHeldKey,
                         ::testing::Values("4321", // a plain key of an earlier file
                                           "FE2592B42A727E977F055947385B709CC82B16B9A87F88C6ABF3900D65D0CDC3"));

// Picks a string value out of formatted JSON without a parser. For the key "name" it looks for
// "name", a colon, a tab and a quote, and returns what stands before the next quote. A key that is
// absent or whose value is not a string gives an empty result. An escaped quote would end the
// value early, so it suits values without one, such as tokens and ids.
std::string field(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\":\t\"";
    const size_t at = json.find(marker);
    if(at == std::string::npos) return "";
    const size_t start = at + marker.size();
    return json.substr(start, json.find('"', start) - start);
}

// The cloud link's stand-in sends the PIN from a thread of its own after `ms`, as the link thread would.
void send_pin_later(uint32_t ms) {
    // Static because the thread reads it after this function may have returned, and its lambda
    // captures nothing. It holds one delay at a time, so a second call must wait until the first
    // thread has read its value; the two calls below are seconds apart.
    static uint32_t delay;
    delay = ms;
    TekoThread* thread = teko_thread_alloc_ex(
        "PinSender", 2048,
        [](void*) -> int32_t {
            // Done first, as in complete_later: a thread that is to use the network stack has to
            // be prepared for it.
            network_init_current_thread(static_cast<Network*>(teko_record_open(RECORD_NETWORK)));
            teko_delay_ms(delay);
            auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
            // The expiry is 2 to the power of 33 minus 1, or 8589934591. It does not fit in 32
            // bits, so the exact number in the reply shows that it was not cut on the way.
            mqtt_stand_in_send_pin(mqtt, "123456", 0x1FFFFFFFFll);
            teko_record_close(RECORD_MQTT);
            return 0;
        },
        nullptr);
    // Kept for the test, which joins and frees the thread at the end of its body.
    g_completers.push_back(thread);
    teko_thread_start(thread);
}

TEST_F(WebServer, AccountRoutesLinkShowAndConfigureTheCloudLink) {
    run([&] {
        auto* mqtt = static_cast<Mqtt*>(teko_record_open(RECORD_MQTT));
        EXPECT_EQ(over_usb(get("/api/account/status")).body, "{\"status\":\"disconnected\"}\n");
        // With no connection there is nobody to ask for a PIN, so the refusal comes at once and
        // not after the PIN time-out.
        const Reply down = over_usb(with_body("POST", "/api/account/link", ""));
        EXPECT_EQ(down.status, 400);
        EXPECT_EQ(down.body, "{\"error\":\"Not connected\"}\n");

        // Connected, not linked: the request waits for the PIN (its first 4 characters, the expiry in full).
        mqtt_stand_in_set_status(mqtt, MqttStatusConnectedNotLinked);
        // Started before the request: the PIN comes 300 ms later, while the request is already
        // waiting. The 1500 ms given to the request cover that wait.
        send_pin_later(300);
        const Reply pin = request(&g_usb, "10.0.2.1", 80, with_body("POST", "/api/account/link", ""), 1500);
        EXPECT_EQ(pin.status, 200) << pin.raw;
        EXPECT_EQ(pin.body, "{\"code\":\"1234\",\"expires_at\":8589934591}\n");
        EXPECT_TRUE(pin.has("Connection: close"));
        // No PIN: 503 after 3 s, with the connection closed.
        const Reply late = request(&g_usb, "10.0.2.1", 80, with_body("POST", "/api/account/link", ""), 3600);
        EXPECT_EQ(late.status, 503);
        EXPECT_EQ(late.body, "{\"error\":\"PIN request timeout\"}\n");
        EXPECT_TRUE(late.closed);
        // A PIN that comes after the time-out finds no request.
        send_pin_later(10);
        // Ten times the sender's delay, so the stray PIN has arrived before the next request. That
        // request being answered shows that the server got over it.
        teko_delay_ms(100);

        EXPECT_EQ(over_usb(get("/api/account/info")).body, "{\"linked\":false}\n");
        mqtt_stand_in_set_status(mqtt, MqttStatusConnectedLinked);
        // The quote in the address is there to be escaped: the reply below must hold it as a
        // backslash and a quote.
        mqtt_stand_in_set_session(mqtt, "S1", "a\"b@c.d", "U1");
        EXPECT_EQ(over_usb(get("/api/account/info")).body,
                  "{\"linked\":true,\"id\":\"S1\",\"email\":\"a\\\"b@c.d\",\"user_id\":\"U1\"}\n");
        EXPECT_EQ(over_usb(with_body("POST", "/api/account/link", "")).body, "{\"error\":\"Already linked\"}\n");
        EXPECT_EQ(over_usb(get("/api/account/status")).body, "{\"status\":\"connected\"}\n");
        EXPECT_EQ(over_usb(get("/api/account")).status, 405);
        EXPECT_EQ(over_usb(with_body("DELETE", "/api/account", "")).body, "{\"result\":\"OK\"}\n");
        // Exactly one unlink reached the link: the DELETE was passed on once, and the GET that was
        // refused with 405 caused none.
        EXPECT_EQ(mqtt_stand_in_unlinks(mqtt), 1u);

        EXPECT_EQ(over_usb(get("/api/account/backend")).body,
                  "{\"server_url\":\"default\",\"client_cert_type\":\"default\",\"ignore_server_cert\":false}\n");
        // The first three bodies are refused and the last one is stored. An unknown certificate
        // type counts as a malformed request, while an address with the http scheme is well formed
        // but an invalid value, so the two texts differ.
        struct Put {
            std::string body;
            int status;
            std::string reply;
        } puts[] = {
            {"not json", 400, "{\"error\":\"Malformed request\"}\n"},
            {"{\"server_url\":\"mqtts://b:1\",\"client_cert_type\":\"pem\",\"ignore_server_cert\":false}", 400,
             "{\"error\":\"Malformed request\"}\n"},
            {"{\"server_url\":\"http://b:1\",\"client_cert_type\":\"none\",\"ignore_server_cert\":false}", 400,
             "{\"error\":\"Invalid value\"}\n"},
            {"{\"server_url\":\"mqtts://broker.test:8883\",\"client_cert_type\":\"none\",\"ignore_server_cert\":true}",
             200, "{\"result\":\"OK\"}\n"},
        };
        for(const Put& p : puts) {
            const Reply reply = over_usb(with_body("PUT", "/api/account/backend", p.body));
            EXPECT_EQ(reply.status, p.status) << p.body;
            EXPECT_EQ(reply.body, p.reply) << p.body;
        }
        // The GET before the table gave the defaults; this one must give the accepted body in
        // full.
        EXPECT_EQ(over_usb(get("/api/account/backend")).body,
                  "{\"server_url\":\"mqtts://broker.test:8883\",\"client_cert_type\":\"none\",\"ignore_server_cert\":"
                  "true}\n");
        teko_record_close(RECORD_MQTT);
        // Joined inside the body, while the kernel still runs. The entries are the two PIN
        // senders, both long past their delays by now.
        for(TekoThread* thread : g_completers) {
            teko_thread_join(thread);
            teko_thread_free(thread);
        }
        // Emptied because the threads are freed and because ReplyFromAnotherThread counts the
        // entries from zero.
        g_completers.clear();
    });
}

// True when a strict parser (Python's, over UTF-8 decoded strictly) takes the text as JSON.
bool strict_json(const std::string& text, const std::string& scratch) {
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file when the parser opens it.
    std::ofstream(scratch, std::ios::binary) << text;
    const std::string command =
        "python3 -c 'import json,sys; json.loads(open(sys.argv[1],\"rb\").read().decode(\"utf-8\"))' '" + scratch +
        "' 2>/dev/null";
    // Zero means that the text was both valid UTF-8 and valid JSON. A command that cannot run
    // gives false as well. The path stands in single quotes in the command, so it must not contain
    // one.
    return std::system(command.c_str()) == 0;
}

// A token's name is UTF-8, whatever bytes the request's JSON string held; the list is JSON every parser takes,
// also with a name stored before names were checked.
TEST_F(WebServer, TokenNamesAreUtf8AndTheListIsStrictJson) {
    // Stored before the boot, so the bad byte in the owner's name has not gone through the check
    // made on a request. The literal is split after the hex escapes because an escape takes every
    // hex digit that follows: without the split, "abcdef" would become part of the byte before it.
    put(host_path(2, "apps_data/tokens/access.json"),
        "{\"tokens\":[{\"short_id\":\"AAAAAAAA\",\"display_id\":\"AAAAAAAA\xE2\x80\xA6"
        "abcdef\",\"owner\":\"old\xFF"
        "name\",\"token_hash\":\"00\",\"created_at\":\"1\",\"last_used_at\":\"0\"}]}");
    struct Case {
        const char* name;
        std::string json_name; // as it stands in the request body
        int status;
    };
    // The three cases with 400 put bytes in the body that are no valid UTF-8: FF FE, a lone C3 at
    // the end, and C0 AF, which spells a slash in two bytes. An escape is plain ASCII in the body
    // and turns into a character when read, so the escaped cases pass, even the half of a
    // surrogate pair.
    const Case cases[] = {
        {"raw bytes that are no UTF-8", "\xFF\xFE", 400},
        {"a lone surrogate escaped, which the reader makes U+FFFD", "\\ud800", 200},
        {"a truncated sequence", "caf\xC3", 400},
        {"an overlong slash", "\xC0\xAF", 400},
        {"UTF-8", "caf\xC3\xA9", 200},
        {"an escaped letter", "\\u00e9t\\u00e9", 200},
        {"a control character, escaped in the list", "tab\\u0001", 200},
    };
    run([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The name goes into the body as it stands, unescaped; this is how the raw bytes and
            // the backslash sequences reach the server's own JSON reader.
            EXPECT_EQ(over_usb(with_body("POST", "/api/access/tokens", "{\"name\":\"" + c.json_name + "\"}")).status,
                      c.status);
        }
        const Reply listed = over_usb(get("/api/access/tokens"));
        EXPECT_EQ(listed.status, 200);
        // The strict parser reads the complete list, with the planted name and those just added,
        // since one bad byte anywhere would spoil the list for a client.
        EXPECT_TRUE(strict_json(listed.body, folder_ + "/list.json")) << listed.body;
        EXPECT_NE(listed.body.find("caf\xC3\xA9"), std::string::npos) << listed.body;
        // EF BF BD is U+FFFD in UTF-8: the stored FF is replaced when listed, and the letters on
        // both sides of it stay.
        EXPECT_NE(listed.body.find("old\xEF\xBF\xBDname"), std::string::npos) << listed.body;
        EXPECT_NE(listed.body.find("tab\\u0001"), std::string::npos) << listed.body;
    });
}

// Follows two tokens from minting through use to revocation, comparing what the key, a token and
// the USB side may each do. The steps build on each other.
TEST_F(WebServer, TokenFlow) {
    run([&] {
        // Key mode makes a credential necessary over Wi-Fi. Without it, a 200 there would say
        // nothing about the token that was sent.
        EXPECT_EQ(over_usb(with_body("POST", "/api/access?mode=key&key=4321", "")).status, 200);
        EXPECT_EQ(over_usb(with_body("POST", "/api/access/tokens", "{}")).status, 400) << "a name is needed";
        EXPECT_EQ(
            over_usb(with_body("POST", "/api/access/tokens", "{\"name\":\"" + std::string(65, 'n') + "\"}")).status,
            400)
            << "of at most 64 bytes";
        const Reply minted = over_usb(with_body("POST", "/api/access/tokens", "{\"name\":\"laptop\"}"));
        ASSERT_EQ(minted.status, 200) << minted.raw;
        // The full token is needed below to act as its holder, and this reply is the one place to
        // get it: the list must not contain it.
        const std::string token = field(minted.body, "token");
        ASSERT_EQ(token.size(), 32u) << minted.body;
        // A token's short id is its first 8 of 32 characters, so the steps below can address the
        // token by cutting it.
        EXPECT_EQ(field(minted.body, "short_id"), token.substr(0, 8));
        EXPECT_EQ(field(minted.body, "name"), "laptop");
        // Minted over Wi-Fi with the key, which tells the key's rights apart from a token's: the
        // same POST with a token is refused further down.
        const Reply other =
            over_wifi(with_body("POST", "/api/access/tokens", "{\"name\":\"phone\"}", "X-API-Token: 4321\r\n"));
        ASSERT_EQ(other.status, 200) << "the key may mint";
        const std::string other_id = field(other.body, "short_id");

        const Reply listed = over_usb(get("/api/access/tokens"));
        EXPECT_EQ(listed.status, 200);
        EXPECT_EQ(listed.body.find(token), std::string::npos) << "the plain token is shown once";
        EXPECT_NE(listed.body.find("\"name\":\t\"phone\""), std::string::npos) << listed.body;
        EXPECT_EQ(over_usb(get("/api/access/tokens/x")).status, 404);

        const std::string as_token = "X-API-Token: " + token + "\r\n";
        EXPECT_EQ(over_wifi(get("/api/access/tokens", as_token)).status, 200) << "the token admits over Wi-Fi";
        // Keeps the first 31 characters and with them the right short id, so finding the entry by
        // its id must not be enough to be let in.
        EXPECT_EQ(over_wifi(get("/api/access/tokens", "X-API-Token: " + token.substr(0, 31) + "x\r\n")).status, 403);
        EXPECT_EQ(over_wifi(with_body("POST", "/api/access/tokens", "{\"name\":\"x\"}", as_token)).status, 403)
            << "a token holder may not mint";
        EXPECT_EQ(over_wifi(with_body("DELETE", "/api/access/tokens/" + other_id, "", as_token)).status, 403)
            << "nor revoke another's";
        EXPECT_EQ(over_wifi(with_body("DELETE", "/api/access/tokens", "", as_token)).status, 403) << "nor revoke all";
        // The trailing slash leaves the id empty. For a token holder this must be refused just
        // like revoking all, and not be taken for its own entry.
        EXPECT_EQ(over_wifi(with_body("DELETE", "/api/access/tokens/", "", as_token)).status, 403);
        // Last of the steps that need the token, since afterwards the same credential gets 403.
        // The second DELETE, over USB, then finds nothing and answers 404.
        EXPECT_EQ(over_wifi(with_body("DELETE", "/api/access/tokens/" + token.substr(0, 8), "", as_token)).status, 200)
            << "but its own";
        EXPECT_EQ(over_wifi(get("/api/access/tokens", as_token)).status, 403) << "revoked";
        EXPECT_EQ(over_usb(with_body("DELETE", "/api/access/tokens/" + token.substr(0, 8), "")).status, 404);

        // The file follows a revocation within one flush period.
        teko_delay_ms(API_TOKENS_FLUSH_PERIOD_MS + 100);
        const std::string file = read(host_path(2, "apps_data/tokens/access.json"));
        EXPECT_EQ(file.find(token.substr(0, 8)), std::string::npos) << file;
        // The other token's entry must survive in the file, which shows that the revocation took
        // out one entry and not the whole list.
        EXPECT_NE(file.find(other_id), std::string::npos) << file;
        EXPECT_EQ(file.find(token), std::string::npos);

        EXPECT_EQ(over_usb(with_body("DELETE", "/api/access/tokens", "")).status, 200) << "USB may revoke all";
        // The empty list in the writer's formatted layout, with its tabs and line breaks; the
        // server adds the last newline.
        EXPECT_EQ(over_usb(get("/api/access/tokens")).body, "{\n\t\"tokens\":\t[]\n}\n");
    });
}

// At level 0 the good request leaves no line and the refused one does. At level 1 a request id is
// added, where X-Request-Id wins over x-trace-id if both are sent. At level 2 the user agent
// stands in its place, or "-" if there was none. The target is logged as it was sent, with its
// query and its percent escapes.
TEST_F(WebServer, AccessLogAtEachLevel) {
    struct Case {
        int level;
        std::string request;
        const char* line; // null: nothing logged
    } cases[] = {
        {0, get("/api/version", "User-Agent: t\r\n"), nullptr},
        {0, get("/api/%2e%2e"), "HttpApi: 10.0.2.1 - - \"GET /api/%2e%2e\" 403"},
        {1, get("/api/version?a=1", "x-trace-id: t-1\r\n"),
         "HttpApi: 10.0.2.1 - - \"GET /api/version?a=1\" 200 \"request-id: t-1\""},
        {1, get("/api/version", "x-trace-id: t-1\r\nX-Request-Id: r-2\r\n"),
         "HttpApi: 10.0.2.1 - - \"GET /api/version\" 200 \"request-id: r-2\""},
        {2, get("/api/version", "User-Agent: curl/8\r\n"), "HttpApi: 10.0.2.1 - - \"GET /api/version\" 200 \"curl/8\""},
        {2, get("/index.html"), "HttpApi: 10.0.2.1 - - \"GET /index.html\" 404 \"-\""},
    };
    run([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.request);
            ASSERT_TRUE(sysctl_set_websrv_accesslog_level(c.level));
            // Created anew for each case and after the level is set, so it holds nothing from an
            // earlier request.
            sim_test::LogCapture log;
            over_usb(c.request);
            std::vector<std::string> lines;
            for(const std::string& line : log.lines('I')) {
                // rfind with position 0 tests for a prefix. Other information lines of the
                // services are dropped here, or they would fail the exact comparison below.
                if(line.rfind("HttpApi: ", 0) == 0) lines.push_back(line);
            }
            // Compares the whole list, so a line logged twice fails as well as one that is
            // missing.
            EXPECT_EQ(lines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        }
    });
}

// Sends uploads to the test's own server and checks the file on the card after each. The append
// case adds to the file of the first case, 10 bytes and then 2, so it must come after it.
TEST_F(WebServer, UploadsAndTheirTimeOut) {
    // The settle time is how long the client waits for the reply. Most cases need 600 ms; the
    // stalled one gets 5000 ms because its answer comes only when the server gives up on the
    // missing bytes.
    struct Case {
        const char* name;
        std::string request;
        uint32_t settle_ms;
        int status;
        const char* file; // relative to the card's second volume; null: no file expected
        std::string content;
    } cases[] = {
        {"whole body", with_body("POST", "/upload?path=/ext/up/a.bin", "0123456789"), 600, 200, "up/a.bin",
         "0123456789"},
        {"cut at Content-Length", "POST /upload?path=/ext/up/b.bin HTTP/1.1\r\nContent-Length: 4\r\n\r\n0123456789",
         600, 200, "up/b.bin", "0123"},
        {"empty upload", with_body("POST", "/upload?path=/ext/up/c.bin", ""), 600, 200, "up/c.bin", ""},
        {"append", with_body("POST", "/upload/append?path=/ext/up/a.bin", "ab"), 600, 200, "up/a.bin", "0123456789ab"},
        {"stalled", "POST /upload?path=/ext/up/d.bin HTTP/1.1\r\nContent-Length: 10\r\n\r\n01234", 5000, 408,
         "up/d.bin", "01234"},
        {"escaping target", with_body("POST", "/upload?path=/ext/../int/x", "x"), 600, 400, nullptr, ""},
        {"target outside the folders", with_body("POST", "/upload?path=/int/x", "x"), 600, 400, nullptr, ""},
    };
    sim_test::LogCapture log;
    run([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Reply reply = request(&g_usb, "10.0.2.1", 8081, c.request, c.settle_ms);
            EXPECT_EQ(reply.status, c.status) << reply.raw;
            // Expected in all cases, good or refused: an upload's connection is not used again.
            EXPECT_TRUE(reply.closed);
            if(c.status == 408) {
                EXPECT_EQ(reply.body, "{\"error\":\"Upload timeout\"}\n");
            }
            if(c.file) {
                // The cut case sends 10 bytes but announces 4, so "0123" is kept. The stalled case
                // announces 10 and sends 5, and these 5 stay on the card in spite of the 408.
                EXPECT_EQ(read(host_path(2, c.file)), c.content);
            }
        }
    });
    // Searched up to the opening bracket, as the text after it is not fixed by this test. It is
    // the stalled case that causes the line.
    EXPECT_NE(log.text().find("Connection data timeout ("), std::string::npos);
}

// Covers the three fates of a deferred reply: sent to a waiting client, left without a client, and
// sent again afterwards by a server that must have survived the second.
TEST_F(WebServer, ReplyFromAnotherThread) {
    run([&] {
        // The counter is global to the process, so it is set to zero for the check below.
        g_completions = 0;
        const Reply reply = request(&g_usb, "10.0.2.1", 8081, get("/later"), 600);
        EXPECT_EQ(reply.status, 200) << reply.raw;
        EXPECT_EQ(reply.body, "{\"result\":\"done\"}\n");
        // The connection goes before the other thread is done: the completion only lets go.
        {
            TcpClient client(&g_usb, "10.0.2.1", 8081);
            teko_delay_ms(20);
            // The 50 ms let the server take the request and start the completer. They are well
            // under its 200 ms delay, so the abort falls before the completion.
            client.send(get("/later"), 50);
            client.abort();
        }
        // About 150 ms of the completer's delay are left at the abort, so its completion lies
        // within this pause.
        teko_delay_ms(400);
        EXPECT_EQ(g_completions.load(), 2);
        EXPECT_EQ(request(&g_usb, "10.0.2.1", 8081, get("/later"), 600).status, 200) << "the server runs on";
        // One thread for each of the three requests, also for the one that was dropped. The count
        // relies on the vector being empty when the test starts.
        EXPECT_EQ(g_completers.size(), 3u);
        for(TekoThread* thread : g_completers) {
            teko_thread_join(thread);
            teko_thread_free(thread);
        }
    });
}

// Runs one sequence over the card: files made by early steps are listed, renamed and removed by
// later ones. It then repeats part of it as a running app, which sees a narrower view.
TEST_F(WebServer, StorageRoutesOnTheUserPartition) {
    // Planted as other services would leave them, so that a refusal below is about a file that
    // exists. The first one is compared again after the run.
    put(host_path(2, "apps_data/wifi/settings.json"), "{\"passphrase\":\"secret\"}");
    put(host_path(2, "apps_data/tokens/access.json"), "[]");
    const std::string js = "X-kestrin-fetch: js\r\n";
    struct Step {
        const char* name;
        std::string request;
        int status;
        std::string body; // empty: not compared
    };
    // "hello" and " world" make the 11 bytes that the list reports. In general 400 stands for a
    // path that is not accepted or an action that fails, and 403 for a folder that belongs to
    // another service. "/EXT/..." gets 400 because the partition's name must match in case, while
    // "Apps_Data/Tokens" gets 403 because the folders below it are compared without regard to
    // case. The folder above the secrets can be listed but not removed, since removing it would
    // take them along.
    const Step steps[] = {
        {"write", with_body("POST", "/api/storage/write?path=/ext/docs/n.txt", "hello"), 200, HTTP_RESULT_OK},
        {"append", with_body("POST", "/api/storage/write?path=/ext/docs/n.txt&append=1", " world"), 200, ""},
        {"append of another value", with_body("POST", "/api/storage/write?path=/ext/docs/n.txt&append=2", "x"), 400,
         ""},
        {"read", get("/api/storage/read?path=/ext/docs/n.txt"), 200, "hello world"},
        {"list with a trailing slash", get("/api/storage/list?path=/ext/docs/"), 200,
         "{\"list\":[{\"type\":\"file\",\"name\":\"n.txt\",\"size\":11}]}\n"},
        // The card takes no such name either: refused before the file is looked for.
        {"a name a header cannot carry", get("/api/storage/read?path=/ext/docs/a%22b.txt"), 400, ""},
        {"read of a folder", get("/api/storage/read?path=/ext/docs"), 400, ""},
        {"mkdir", with_body("POST", "/api/storage/mkdir?path=/ext/d1/d2", ""), 200, ""},
        {"rename", with_body("POST", "/api/storage/rename?path=/ext/docs/n.txt&new_path=/ext/d1/d2/m.txt", ""), 200,
         ""},
        {"renamed", get("/api/storage/read?path=/ext/d1/d2/m.txt"), 200, "hello world"},
        {"remove a folder and what it holds", with_body("DELETE", "/api/storage/remove?path=/ext/d1", ""), 200, ""},
        {"removed", get("/api/storage/list?path=/ext/d1"), 400, ""},
        {"outside the user partition", get("/api/storage/list?path=/int"), 400, ""},
        {"no path", get("/api/storage/list"), 400, ""},
        {"escaping path", get("/api/storage/list?path=/ext/docs/../apps_data"), 400, ""},
        {"the partition itself is not removed", with_body("DELETE", "/api/storage/remove?path=/ext", ""), 400, ""},
        {"nor with its slash", with_body("DELETE", "/api/storage/remove?path=/ext/", ""), 400, ""},
        {"nor renamed", with_body("POST", "/api/storage/rename?path=/ext&new_path=/ext/x", ""), 400, ""},
        {"nor made", with_body("POST", "/api/storage/mkdir?path=/ext", ""), 400, ""},
        {"another service's secret", get("/api/storage/read?path=/ext/apps_data/wifi/settings.json"), 403,
         "{\"error\":\"Forbidden\"}\n"},
        {"whatever the case", get("/api/storage/read?path=/EXT/APPS_DATA/Tokens/access.json"), 400, ""},
        {"in any case", get("/api/storage/list?path=/ext/Apps_Data/Tokens"), 403, ""},
        {"nor written", with_body("POST", "/api/storage/write?path=/ext/apps_data/mqtt/state.json", "{}"), 403, ""},
        {"nor the folder above", with_body("DELETE", "/api/storage/remove?path=/ext/apps_data", ""), 403, ""},
        {"nor renamed onto",
         with_body("POST", "/api/storage/rename?path=/ext/d0&new_path=/ext/apps_data/tokens/access.json", ""), 403, ""},
        {"a name the card would change", get("/api/storage/list?path=/ext/apps_data/tokens."), 400, ""},
        {"listing the folder above is fine", get("/api/storage/list?path=/ext/apps_data"), 200, ""},
        {"space", get("/api/storage/status"), 200, ""},
        {"JavaScript without an app", get("/api/storage/list?path=/ext/data", js), 400, ""},
        {"assets upload", with_body("POST", "/api/assets/upload?application_name=demo&file=a/b.png", "png"), 200, ""},
        {"asset name with a leading slash",
         with_body("POST", "/api/assets/upload?application_name=demo&file=/a.png", "x"), 400, ""},
        {"asset name with dot-dot", with_body("POST", "/api/assets/upload?application_name=demo&file=a/../b", "x"), 400,
         ""},
        {"application name dot-dot", with_body("POST", "/api/assets/upload?application_name=..&file=a", "x"), 400, ""},
        {"assets removed", with_body("DELETE", "/api/assets/upload?application_name=demo", ""), 200, ""},
    };
    run([&] {
        for(const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const Reply reply = over_usb(step.request);
            EXPECT_EQ(reply.status, step.status) << reply.raw;
            if(!step.body.empty()) {
                EXPECT_EQ(reply.body, step.body);
            }
        }
        // Checked on the host: the DELETE must have taken the application's whole folder, not just
        // the uploaded file.
        EXPECT_FALSE(std::filesystem::exists(host_path(2, "user_assets/demo")));
        // A running app sees its own data folder as /ext/data, and nothing else.
        route_test::set_running_app("notes");
        EXPECT_EQ(over_usb(with_body("POST", "/api/storage/write?path=/ext/data/n.txt", "mine", js)).status, 200);
        // Read by its real path on the card, which shows where /ext/data leads for this app.
        EXPECT_EQ(read(host_path(2, "apps_data/js_apps/notes/n.txt")), "mine");
        const Reply listed = over_usb(get("/api/storage/list?path=/ext/data", js));
        EXPECT_EQ(listed.body, "{\"list\":[{\"type\":\"file\",\"name\":\"n.txt\",\"size\":4}]}\n");
        EXPECT_EQ(over_usb(get("/api/storage/list?path=/ext", js)).status, 400);
        EXPECT_EQ(over_usb(get("/api/storage/list?path=/ext/apps_data", js)).status, 400);
        // "/ext/database" begins with the letters of "/ext/data" but is another folder, so
        // comparing the start of the path without looking at the next character would let it
        // through.
        EXPECT_EQ(over_usb(get("/api/storage/list?path=/ext/database", js)).status, 400);
        // The name is that of the running app itself, so the 403 is about the route and not about
        // someone else's assets.
        EXPECT_EQ(over_usb(with_body("POST", "/api/assets/upload?application_name=notes&file=x", "x", js)).status, 403)
            << "the asset routes are not open to apps";
    });
    // None of the requests may have changed the file, neither the refused read nor the attempts on
    // the folders above it.
    EXPECT_EQ(read(host_path(2, "apps_data/wifi/settings.json")), "{\"passphrase\":\"secret\"}");
}

TEST_F(WebServer, DrawingRepliesOnceTheCanvasHasDecided) {
    const std::string drawing =
        "{\"application_name\":\"app\",\"priority\":10,\"led_notification_color\":\"#00FF00FF\","
        "\"elements\":[{\"id\":\"t\",\"type\":\"text\",\"text\":\"Hi\",\"font\":\"normal\"}]}";
    run([&] {
        route_test::Canvas& canvas = route_test::canvas();
        const Reply drawn = over_usb(with_body("POST", "/api/display/draw", drawing));
        EXPECT_EQ(drawn.status, 200) << drawn.raw;
        EXPECT_EQ(drawn.body, HTTP_RESULT_OK);
        {
            // The canvas is shared with other threads, so its record is read under its mutex. The
            // lock is held for the checks alone and not across a request.
            std::lock_guard<std::mutex> lock(canvas.mutex);
            ASSERT_EQ(canvas.drawings.size(), 1u);
            EXPECT_EQ(canvas.drawings[0].app, "app");
            EXPECT_EQ(canvas.drawings[0].priority, 10u);
            ASSERT_EQ(canvas.drawings[0].elements.size(), 1u);
            EXPECT_STREQ(canvas.drawings[0].elements[0].text.text_str, "Hi");
        }
        // The flash waits for the status lights (which this board does not have), not the reply: a second drawing
        // is answered while the first flash still waits.
        EXPECT_EQ(over_usb(with_body("POST", "/api/display/draw", drawing)).status, 200);

        canvas.draw_result = CanvasResultLowPriority;
        // From here on a drawing is refused, and only after 1500 ms. The request below waits 1700
        // ms, long enough to see the late 409.
        canvas.draw_delay_ms = 1500;
        const Reply refused = request(&g_usb, "10.0.2.1", 80, with_body("POST", "/api/display/draw", drawing), 1700);
        EXPECT_EQ(refused.status, 409) << refused.raw;
        EXPECT_EQ(refused.body, "{\"error\":\"Not drawn due to low priority\"}\n");
        // A connection that goes before the canvas has decided gets nothing, and the server runs on.
        {
            TcpClient client(&g_usb, "10.0.2.1", 80);
            teko_delay_ms(20);
            // After 50 ms the request is with the server, while the canvas still has most of its
            // 1500 ms to go; the abort thus leaves a decision without a client.
            client.send(with_body("POST", "/api/display/draw", drawing), 50);
            client.abort();
        }
        // Longer than the canvas's delay, so the decision for the lost connection has been made
        // before the next request is sent.
        teko_delay_ms(1600);

        const Reply bad =
            over_usb(with_body("POST", "/api/display/draw", "{\"application_name\":\"a\",\"elements\":[]}"));
        EXPECT_EQ(bad.status, 400);
        EXPECT_EQ(bad.body, "{\"error\":\"Elements array is empty\"}\n");
        const Reply quoted = over_usb(with_body(
            "POST", "/api/display/draw", "{\"application_name\":\"a\",\"elements\":[{\"id\":\"a\",\"type\":\"x\"}]}"));
        // Compares just the start of the body, so the list of allowed types may grow without
        // breaking the test. The quotes inside the message must arrive with their backslashes.
        EXPECT_EQ(
            quoted.body.rfind("{\"error\":\"elements[0].type value is invalid; must be one of: \\\"text\\\", ", 0), 0u)
            << "the message is escaped as JSON: " << quoted.body;

        // A null app means that the request must be refused before it reaches the canvas. Without
        // a name the canvas is asked for "*", and without ids for all elements of the app.
        struct DeleteCase {
            const char* name;
            std::string request;
            int status;
            const char* app; // as the canvas saw it; null: not asked
            bool all;
        } deletes[] = {
            {"no body", with_body("DELETE", "/api/display/draw", ""), 200, "*", true},
            {"by query", with_body("DELETE", "/api/display/draw?application_name=app", ""), 200, "app", true},
            {"ids in the body",
             with_body("DELETE", "/api/display/draw", "{\"application_name\":\"b\",\"element_ids\":[\"t\",\"u\"]}"),
             200, "b", false},
            {"both names", with_body("DELETE", "/api/display/draw?application_name=a", "{\"application_name\":\"a\"}"),
             400, nullptr, false},
            {"malformed", with_body("DELETE", "/api/display/draw", "{"), 400, nullptr, false},
            {"not an object", with_body("DELETE", "/api/display/draw", "[]"), 400, nullptr, false},
            {"ids not strings", with_body("DELETE", "/api/display/draw", "{\"element_ids\":[1]}"), 400, nullptr, false},
        };
        for(const DeleteCase& c : deletes) {
            SCOPED_TRACE(c.name);
            // Taken anew for each case, so that a case is judged by its own effect on the counter
            // and not by how many went before.
            int before = 0;
            {
                std::lock_guard<std::mutex> lock(canvas.mutex);
                before = canvas.deletes;
            }
            EXPECT_EQ(over_usb(c.request).status, c.status);
            std::lock_guard<std::mutex> lock(canvas.mutex);
            // One more for an accepted request and none for a refused one: a malformed body must
            // not delete anything, not even in part.
            EXPECT_EQ(canvas.deletes, before + (c.app ? 1 : 0));
            if(c.app) {
                EXPECT_EQ(canvas.deleted_app, c.app);
                EXPECT_EQ(canvas.deleted_all, c.all);
            }
        }
        EXPECT_EQ(canvas.deleted_ids, (std::vector<std::string>{"t", "u"})) << "from the last delete with ids";
        // The request itself is fine and only the canvas objects, so this checks that its result
        // is turned into the text the client sees.
        canvas.delete_result = CanvasResultWrongAppId;
        EXPECT_EQ(over_usb(with_body("DELETE", "/api/display/draw", "")).body,
                  "{\"error\":\"this application_name is currently not displaying anything\"}\n");
    });
}

TEST_F(WebServer, ScreenPicturesInBase64) {
    run([&] {
        // The bytes run through changing values, modulo 256, so that a shifted or reordered
        // picture would not compare equal, as it would with a blank one.
        for(size_t i = 0; i < route_test::front_frame().size(); i++) route_test::front_frame()[i] = uint8_t(i * 7);
        for(size_t i = 0; i < route_test::back_frame().size(); i++) route_test::back_frame()[i] = uint8_t(i);
        std::vector<uint8_t> packed(route_test::back_frame().size() / 2);
        // Two pixels a byte, the left one's top nibble low.
        for(size_t i = 0; i < packed.size(); i++) {
            // For i = 16 the pixels are 0x20 and 0x21: the first shifted down gives 0x02, the top
            // nibble of the second 0x20, together 0x22.
            packed[i] = uint8_t((route_test::back_frame()[2 * i] >> 4) | (route_test::back_frame()[2 * i + 1] & 0xF0));
        }
        struct Case {
            const char* query;
            const std::vector<uint8_t>* frame;
        } cases[] = {{"display=0", &route_test::front_frame()}, {"display=1", &packed}};
        for(const Case& c : cases) {
            SCOPED_TRACE(c.query);
            const Reply reply = request(&g_usb, "10.0.2.1", 80, get(std::string("/api/screen?") + c.query), 1500);
            EXPECT_EQ(reply.status, 200);
            EXPECT_TRUE(reply.has("Content-Type: image/bmp")) << reply.head;
            // Base64 makes 4 characters of 3 bytes, so twice the size leaves room for the text and
            // its terminator.
            std::vector<char> text(c.frame->size() * 2);
            // Zero would mean that the buffer was too small. The terminator it writes is what lets
            // the comparison below build a string from the bare pointer.
            ASSERT_GT(mg_base64_encode(c.frame->data(), c.frame->size(), text.data(), text.size()), 0u);
            EXPECT_EQ(reply.body, std::string(text.data())) << "the frame's bytes, no header";
        }
        // "01" is refused although it would be 1 as a number, so the value is taken as text. An
        // empty value and a missing parameter get the same reply.
        for(const char* query : {"display=2", "display=01", "display=", "x=0"}) {
            const Reply reply = over_usb(get(std::string("/api/screen?") + query));
            EXPECT_EQ(reply.status, 400) << query;
            EXPECT_EQ(reply.body, "{\"error\":\"Wrong display\"}\n");
        }
    });
}

// Reads each setting, changes it and reads it again. A name is refused with a text that tells why:
// empty, only spaces, or too long at 21 characters. Brightness comes back as a string in both of
// its forms, "auto" and a number such as "42".
TEST_F(WebServer, DeviceNameAndBrightness) {
    struct Step {
        const char* name;
        std::string request;
        int status;
        std::string body;
    } steps[] = {
        {"name", get("/api/name"), 200, "{\"name\":\"Kestrin\"}\n"},
        {"set", with_body("POST", "/api/name", "{\"name\":\"Desk \\\"42\\\"\"}"), 200, HTTP_RESULT_OK},
        {"escaped as JSON", get("/api/name"), 200, "{\"name\":\"Desk \\\"42\\\"\"}\n"},
        {"a second member", with_body("POST", "/api/name", "{\"name\":\"a\",\"x\":1}"), 400,
         "{\"error\":\"Bad Request\"}\n"},
        {"not a string", with_body("POST", "/api/name", "{\"name\":1}"), 400, "{\"error\":\"Bad Request\"}\n"},
        {"empty", with_body("POST", "/api/name", "{\"name\":\"\"}"), 400, "{\"error\":\"Name is empty\"}\n"},
        {"spaces", with_body("POST", "/api/name", "{\"name\":\"   \"}"), 400,
         "{\"error\":\"Name consists of only spaces\"}\n"},
        {"too long", with_body("POST", "/api/name", "{\"name\":\"" + std::string(21, 'n') + "\"}"), 400,
         "{\"error\":\"Name is too long\"}\n"},
        {"brightness", get("/api/display/brightness"), 200, "{\"value\":\"auto\"}\n"},
        {"manual", with_body("POST", "/api/display/brightness?value=42", ""), 200, HTTP_RESULT_OK},
        {"as set", get("/api/display/brightness"), 200, "{\"value\":\"42\"}\n"},
        {"above 100", with_body("POST", "/api/display/brightness?value=101", ""), 400, "{\"error\":\"Bad Request\"}\n"},
        {"not a number", with_body("POST", "/api/display/brightness?value=4x", ""), 400, ""},
        {"automatic again", with_body("POST", "/api/display/brightness?value=auto", ""), 200, ""},
        {"automatic", get("/api/display/brightness"), 200, "{\"value\":\"auto\"}\n"},
    };
    run([&] {
        for(const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const Reply reply = over_usb(step.request);
            EXPECT_EQ(reply.status, step.status) << reply.raw;
            if(!step.body.empty()) {
                EXPECT_EQ(reply.body, step.body);
            }
        }
    });
}

// A file where the name's folder would be: the name cannot be saved, and the reply says so.
TEST_F(WebServer, ANameThatCannotBeSavedIsRefusedWithItsText) {
    // A plain file under the folder's own name, put there before the boot, makes it impossible to
    // create anything below it.
    put(host_path(2, "apps_data/device_name"), "in the way");
    run([&] {
        const Reply reply = over_usb(with_body("POST", "/api/name", "{\"name\":\"Desk\"}"));
        EXPECT_EQ(reply.status, 400) << reply.raw;
        EXPECT_EQ(reply.body, "{\"error\":\"Name could not be saved\"}\n");
        // The refused name must not be in use either: the device still answers with its default
        // one.
        EXPECT_EQ(over_usb(get("/api/name")).body, "{\"name\":\"Kestrin\"}\n");
    });
}

// 28 of the 32 pool buffers held: the stack is at its overload mark.
TEST_F(WebServer, EveryRequestIsRefusedWhileTheStackIsOverloaded) {
    sim_test::LogCapture log;
    run([&] {
        std::vector<struct pbuf*> held;
        LOCK_TCPIP_CORE();
        // Each of the 64-byte allocations takes one buffer of the pool, which leaves 4 for the
        // stack. That is enough to carry the request and the reply, so the refusal can still be
        // seen by the client.
        for(int i = 0; i < 28; i++) held.push_back(pbuf_alloc(PBUF_RAW, 64, PBUF_POOL));
        UNLOCK_TCPIP_CORE();
        // An API route and a static file, as the refusal must come before the dispatch tells them
        // apart.
        for(const char* path : {"/api/version", "/index.html"}) {
            const Reply reply = over_usb(get(path));
            EXPECT_EQ(reply.status, 508) << reply.raw;
            EXPECT_EQ(reply.body, "{\"error\":\"Resource Limit Reached\"}\n");
            EXPECT_TRUE(reply.closed);
        }
        // Given back under the core lock like they were taken. The request after this must
        // succeed, which shows that the overload is judged anew for each request.
        LOCK_TCPIP_CORE();
        for(struct pbuf* p : held) pbuf_free(p);
        UNLOCK_TCPIP_CORE();
        EXPECT_EQ(over_usb(get("/api/version")).status, 200);
    });
    EXPECT_NE(log.text().find("10.0.2.1 - - \"GET /api/version\" 508"), std::string::npos);
}

TEST_F(WebServer, AnnouncedForDiscovery) {
    run([&] {
        auto* discovery = static_cast<Discovery*>(teko_record_open(RECORD_DISCOVERY));
        // One entry although two servers run: the test's own server on its other port announces
        // nothing.
        ASSERT_EQ(discovery_stand_in_service_count(discovery), 1u);
        const DiscoveryServiceInfo* info = discovery_stand_in_get_service(discovery, 0);
        const uint8_t* mac = teko_hal_version_get_usb_mac();
        char name[32];
        // The prefix is 8 characters and the six address bytes make 12 hex digits, so with the
        // terminator 21 of the 32 bytes are used.
        snprintf(name, sizeof(name), "kestrin-%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                 mac[5]);
        EXPECT_STREQ(info->name, name);
        EXPECT_STREQ(info->service, "_http");
        EXPECT_EQ(info->port, 80);
        EXPECT_EQ(info->transport_type, DiscoveryTransportTypeTcp);
        TekoString* txt = teko_string_alloc();
        discovery_stand_in_get_txt(discovery, 0, txt);
        EXPECT_STREQ(teko_string_get_cstr(txt), "path=/\nname=Kestrin\n");
        teko_string_free(txt);
        teko_record_close(RECORD_DISCOVERY);
    });
}

} // namespace
