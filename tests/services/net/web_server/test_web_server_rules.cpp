// The web server's rules that need no connection: method names and their lists, the status read back from a
// reply, the allowlists, the access decision with its throttle, the version gate, the access-log line and the
// upload targets; the body of the Wi-Fi connect route.

#include "http_api/http_api_connectivity.h"
#include "web_server_i.h"

#include <core_test.h>
#include <log_capture.h>

#include <core/teko_string.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the list out of the TekoString before freeing it, so a test can compare a plain
// std::string and has no string of its own to release.
std::string allow_list(HttpMethod allowed) {
    TekoString* out = teko_string_alloc();
    http_methods_allow_list(allowed, out);
    std::string text = teko_string_get_cstr(out);
    teko_string_free(out);
    return text;
}

// The name must match as a whole and in any letter case: "dElEtE" is DELETE, while "GETS" and the
// empty name are unknown. The WebSocket key turns a GET into a WebSocket request but leaves a POST
// a POST.
TEST(WebServerMethods, NamesAnyCaseAndTheListedFour) {
    struct Case {
        const char* name;
        bool websocket_key;
        HttpMethod method;
    } cases[] = {
        {"GET", false, HttpMethodGet},     {"get", false, HttpMethodGet},       {"GET", true, HttpMethodWebSocket},
        {"POST", true, HttpMethodPost},    {"dElEtE", false, HttpMethodDelete}, {"OPTIONS", false, HttpMethodOptions},
        {"PATCH", false, HttpMethodPatch}, {"TRACE", false, HttpMethodTrace},   {"CONNECT", false, HttpMethodConnect},
        {"HEAD", false, HttpMethodHead},   {"PUT", false, HttpMethodPut},       {"GETS", false, HttpMethodUnknown},
        {"", false, HttpMethodUnknown},    {"BREW", false, HttpMethodUnknown},
    };
    for(const Case& c : cases) EXPECT_EQ(http_method_from_name(mg_str(c.name), c.websocket_key), c.method) << c.name;

    // The list has a fixed order, GET, POST, DELETE, PUT, whatever order the bits were combined
    // in: Put with Get gives "GET, PUT". WebSocket is listed as GET, because its handshake is a
    // GET request. OPTIONS, HEAD and PATCH have no place in the list, so a mask of just these
    // gives an empty text.
    struct ListCase {
        HttpMethod allowed;
        const char* list;
    } lists[] = {
        {HttpMethodAny, "GET, POST, DELETE, PUT"},
        {HttpMethodGet | HttpMethodPost, "GET, POST"},
        {HttpMethodPut | HttpMethodGet, "GET, PUT"},
        {HttpMethodWebSocket, "GET"},
        {HttpMethodOptions | HttpMethodHead | HttpMethodPatch, ""},
        {HttpMethodDelete | HttpMethodPost | HttpMethodGet, "GET, POST, DELETE"},
    };
    for(const ListCase& c : lists) EXPECT_EQ(allow_list(c.allowed), c.list) << c.allowed;
}

// The reader needs "HTTP/1.0" or "HTTP/1.1", a blank and three digits, which is 12 characters.
// "HTTP/1.1 508" is just long enough although nothing follows it; "HTTP/1.1 20" is one short and
// gives -1, the answer for a reply whose status cannot be read.
TEST(WebServerMethods, StatusIsReadBackFromTheStartOfTheReply) {
    struct Case {
        const char* buffer;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200}, {"HTTP/1.0 404 ", 404},  {"HTTP/1.1 508", 508},   {"HTTP/1.1 20", -1},
        {"HTTP/2.0 200 OK\r\n", -1},  {"HTTP/1.1x200 OK", -1}, {"HTTP/1.1 2x0 OK", -1}, {"", -1},
    };
    for(const Case& c : cases) {
        // strlen leaves out the terminating null, so the short rows really end where their text
        // ends.
        EXPECT_EQ(http_status_from_buffer(reinterpret_cast<const unsigned char*>(c.buffer), strlen(c.buffer)), c.status)
            << c.buffer;
    }
    // No buffer with length 0 is answered like a reply that is too short.
    EXPECT_EQ(http_status_from_buffer(nullptr, 0), -1);
}

// Both lists are asked about the same requests, so a row shows where they differ. "version" is an
// exact entry: "version/x" is in neither list. "vorn" also covers what lies below it, but only
// from a slash on: "vorn/snapshot" matches, "vornx" does not. The method belongs to the entry too,
// as POST on "vorn" shows.
TEST(WebServerAllowlists, ExactAndPrefixRowsWithTheirMethods) {
    struct Case {
        const char* path;
        HttpMethod method;
        bool js_allowed;
        // These are the routes that need no credential at all. In this table they are a subset of
        // what JavaScript may call.
        bool open_to_all;
    } cases[] = {
        {"version", HttpMethodGet, true, true},
        {"version", HttpMethodPost, false, false},
        {"version/x", HttpMethodGet, false, false},
        {"access", HttpMethodGet, true, true},
        {"access", HttpMethodPost, false, false},
        {"transport", HttpMethodGet, true, true},
        {"vorn", HttpMethodPut, true, false},
        {"vorn/snapshot", HttpMethodGet, true, false},
        {"vornx", HttpMethodGet, false, false},
        {"vorn", HttpMethodPost, false, false},
        {"wifi/status", HttpMethodGet, true, false},
        {"wifi/networks", HttpMethodGet, false, false},
        {"storage/write", HttpMethodPost, true, false},
        {"storage", HttpMethodPut, false, false},
        {"apps/settings", HttpMethodGet, true, false},
        {"apps/settings/x", HttpMethodGet, false, false},
        {"display/draw", HttpMethodDelete, true, false},
        {"status/ws", HttpMethodWebSocket, false, false},
        {"", HttpMethodGet, false, false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Max is the answer when no entry matches. It differs from Denied because the list alone
        // refuses nothing: the access decision then goes on to its other rules.
        EXPECT_EQ(http_api_process_allowlist(js_apps_api_allowlist, js_apps_api_allowlist_count, c.path, c.method),
                  c.js_allowed ? HttpApiAccessStatusGrantedViaEndpointAllowList : HttpApiAccessStatusMax);
        EXPECT_EQ(http_api_process_allowlist(api_access_allowlist, api_access_allowlist_count, c.path, c.method),
                  c.open_to_all ? HttpApiAccessStatusGrantedViaEndpointAllowList : HttpApiAccessStatusMax);
    }
}

// Addresses are kept in network byte order as a little-endian machine reads them, so the lowest
// byte is the first number of the dotted form: 0x0A is the leading 10 and the 0x05 at the top is
// the final 5.
constexpr uint32_t kWifiPeer = 0x0501000Au; // 10.0.1.5
constexpr uint32_t kUsbPeer = 0x0502000Au; // 10.0.2.5
// decide() compares the remote address with this value to set from_loopback, so a loopback row
// needs no flag of its own.
constexpr uint32_t kLoopback = 0x0100007Fu;

// Tests the access decision on a context filled by hand: key digest, access mode and throttle are
// its inputs, and no server or connection is involved. The fixture owns the key string inside the
// context.
class WebServerAccess : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The context is cleared before the string is allocated; the other way round would wipe
        // the pointer just stored.
        ctx_ = {};
        ctx_.access_key = teko_string_alloc();
    }
    void TearDown() override { teko_string_free(ctx_.access_key); }

    // The context holds the digest of the key, never its plain digits, so the decision has to
    // digest the credential before comparing. Repeated calls write into the same string, each
    // replacing what it held.
    void hold_key(const char* key) { api_access_key_digest(key, ctx_.access_key); }

    // Builds the facts of one request and returns the status decided for it. The defaults describe
    // a plain request: no credential, not from JavaScript, a well-formed path, the clock at 1000
    // ms. The time is passed in, so the throttle tests can move minutes ahead without waiting.
    HttpApiAccessStatus decide(const char* path, HttpMethod method, uint32_t remote, bool on_usb,
                               const char* credential = nullptr, bool is_js = false, bool path_safe = true,
                               uint64_t now = 1000) {
        HttpApiAccessFacts facts = {};
        facts.path_safe = path_safe;
        facts.path = path;
        facts.method = method;
        facts.is_js = is_js;
        facts.from_loopback = remote == kLoopback;
        // Being on USB is a fact of its own and is not worked out from the address, so a USB case
        // passes kUsbPeer and true together.
        facts.on_usb = on_usb;
        facts.remote_address = remote;
        facts.credential = credential;
        // Null and an empty credential both have length 0; only the pointer tells them apart.
        facts.credential_length = credential ? strlen(credential) : 0;
        facts.now = now;
        return http_api_access_decide(&ctx_, &facts).status;
    }

    ApiRootCtx ctx_;
};

// Many rows satisfy several rules at once, and the expected status names the one that wins. The
// unsafe path would be granted three times over, by the open route, by loopback and by the enabled
// mode, yet it is denied. A credential, once given, outranks the network: USB with a wrong token
// is denied although USB without one is let in.
TEST_F(WebServerAccess, FirstRuleThatAppliesDecides) {
    const HttpApiAccessStatus kDenied = HttpApiAccessStatusDenied;
    struct Case {
        const char* name;
        ApiAccessMode mode;
        const char* path;
        HttpMethod method;
        uint32_t remote;
        bool on_usb;
        // Null means no credential was sent. The empty string stands for one without content,
        // which over Wi-Fi in key mode is refused.
        const char* credential;
        bool is_js;
        bool path_safe;
        HttpApiAccessStatus status;
    } cases[] = {
        {"unsafe path beats everything", ApiAccessEnabled, "version", HttpMethodGet, kLoopback, false, nullptr, false,
         false, kDenied},
        {"preflight without credentials", ApiAccessDisabled, "status", HttpMethodOptions, kWifiPeer, false, nullptr,
         false, true, HttpApiAccessStatusGranted},
        {"version is open over Wi-Fi when disabled", ApiAccessDisabled, "version", HttpMethodGet, kWifiPeer, false,
         nullptr, false, true, HttpApiAccessStatusGrantedViaEndpointAllowList},
        {"access GET is open", ApiAccessDisabled, "access", HttpMethodGet, kWifiPeer, false, nullptr, false, true,
         HttpApiAccessStatusGrantedViaEndpointAllowList},
        {"access POST is not", ApiAccessDisabled, "access", HttpMethodPost, kWifiPeer, false, nullptr, false, true,
         kDenied},
        {"other routes refused over Wi-Fi when disabled", ApiAccessDisabled, "status", HttpMethodGet, kWifiPeer, false,
         nullptr, false, true, kDenied},
        {"Wi-Fi granted to all when enabled", ApiAccessEnabled, "status", HttpMethodGet, kWifiPeer, false, nullptr,
         false, true, HttpApiAccessStatusGrantedToAll},
        {"loopback without token, disabled", ApiAccessDisabled, "wifi/networks", HttpMethodGet, kLoopback, false,
         nullptr, false, true, HttpApiAccessStatusGrantedViaNetifAllowList},
        {"loopback without token, key mode", ApiAccessKeyRequired, "status", HttpMethodPost, kLoopback, false, nullptr,
         false, true, HttpApiAccessStatusGrantedViaNetifAllowList},
        {"JavaScript outside its allowlist", ApiAccessEnabled, "wifi/networks", HttpMethodGet, kLoopback, false,
         nullptr, true, true, kDenied},
        {"JavaScript inside its allowlist", ApiAccessDisabled, "wifi/status", HttpMethodGet, kLoopback, false, nullptr,
         true, true, HttpApiAccessStatusGrantedViaNetifAllowList},
        {"USB without token, disabled", ApiAccessDisabled, "status", HttpMethodGet, kUsbPeer, true, nullptr, false,
         true, HttpApiAccessStatusGrantedViaNetifAllowList},
        {"USB without token, enabled", ApiAccessEnabled, "status", HttpMethodGet, kUsbPeer, true, nullptr, false, true,
         HttpApiAccessStatusGrantedViaNetifAllowList},
        {"USB without token, key mode", ApiAccessKeyRequired, "status", HttpMethodGet, kUsbPeer, true, nullptr, false,
         true, HttpApiAccessStatusGrantedViaNetifAllowList},
        {"USB with a wrong token", ApiAccessEnabled, "status", HttpMethodGet, kUsbPeer, true, "nope", false, true,
         kDenied},
        {"USB with the key", ApiAccessDisabled, "status", HttpMethodGet, kUsbPeer, true, "4321", false, true,
         HttpApiAccessStatusGrantedViaUserPassword},
        {"Wi-Fi with the key, key mode", ApiAccessKeyRequired, "status", HttpMethodGet, kWifiPeer, false, "4321", false,
         true, HttpApiAccessStatusGrantedViaUserPassword},
        {"Wi-Fi with another key, key mode", ApiAccessKeyRequired, "status", HttpMethodGet, kWifiPeer, false, "4322",
         false, true, kDenied},
        {"Wi-Fi without credential, key mode", ApiAccessKeyRequired, "status", HttpMethodGet, kWifiPeer, false, "",
         false, true, kDenied},
        {"the digest is no key", ApiAccessKeyRequired, "status", HttpMethodGet, kWifiPeer, false,
         "fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3", false, true, kDenied},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows send wrong credentials from the same address. Without a fresh throttle
        // their failures would add up, and a later row could be refused for the count instead of
        // for its own rule.
        ctx_.throttle = {};
        hold_key("4321");
        ctx_.access_mode = c.mode;
        EXPECT_EQ(decide(c.path, c.method, c.remote, c.on_usb, c.credential, c.is_js, c.path_safe), c.status);
    }
}

// Drives one address to the limit and past the end of its refusal, with a clock moved by hand. The
// steps depend on each other through ctx_.throttle and now, so neither their order nor their time
// steps can be changed alone.
TEST_F(WebServerAccess, WrongCredentialsFromOneAddressAreRefusedForAWhile) {
    hold_key("4321");
    ctx_.access_mode = ApiAccessKeyRequired;
    // Capturing starts before the first failure, so the comparison below covers each warning of
    // the whole approach to the limit.
    sim_test::LogCapture log;
    uint64_t now = 1000;
    // Stops one failure short of the limit: with a limit of 5 this loop would run four times.
    for(unsigned i = 0; i + 1 < HTTP_API_THROTTLE_FAILURES; i++) {
        // The clock moves on one second inside the argument, so these failures lie close together
        // in time.
        EXPECT_EQ(decide("status", HttpMethodGet, kWifiPeer, false, "0000", false, true, now += 1000),
                  HttpApiAccessStatusDenied);
    }
    EXPECT_EQ(decide("status", HttpMethodGet, kWifiPeer, false, "4321", false, true, now += 1000),
              HttpApiAccessStatusGrantedViaUserPassword)
        << "not refused before the limit";
    // This is the failure that reaches the limit. That it does so although the right key was
    // accepted just before shows that a granted request does not clear the count.
    EXPECT_EQ(decide("status", HttpMethodGet, kWifiPeer, false, "0001", false, true, now += 1000),
              HttpApiAccessStatusDenied);
    // The whole list is compared, so this also proves that the failures below the limit gave no
    // warning, and that the warning comes once.
    EXPECT_EQ(log.lines('W'), std::vector<std::string>{"HttpSrv: Too many wrong credentials from 10.0.1.5: refused "
                                                       "for 300 s"});
    EXPECT_EQ(decide("status", HttpMethodGet, kWifiPeer, false, "4321", false, true, now += 1000),
              HttpApiAccessStatusDenied)
        << "even the right key while refused";
    // The count is kept by remote address: the same key at the same moment is accepted from the
    // USB peer.
    EXPECT_EQ(decide("status", HttpMethodGet, kUsbPeer, true, "4321", false, true, now),
              HttpApiAccessStatusGrantedViaUserPassword)
        << "another address is not affected";
    // The list of open routes is consulted before the throttle and before the credential, so
    // neither the running refusal nor the wrong key matters here.
    EXPECT_EQ(decide("version", HttpMethodGet, kWifiPeer, false, "0000", false, true, now),
              HttpApiAccessStatusGrantedViaEndpointAllowList)
        << "open routes stay open";
    // The clock already stands one second past the failure that began the refusal, so adding the
    // full block time lands beyond its end.
    now += HTTP_API_THROTTLE_BLOCK_MS;
    EXPECT_EQ(decide("status", HttpMethodGet, kWifiPeer, false, "4321", false, true, now),
              HttpApiAccessStatusGrantedViaUserPassword);

    // Failures further apart than the window never add up.
    log.clear();
    // The step spreads as many failures as the limit allows over a whole window. With a limit of 5
    // and a window of 60 s, say, the step would be 15 s, and the fifth failure would come 60 s
    // after the first, which no longer counts. Three times the limit is tried, so a count that
    // never expired would show.
    for(unsigned i = 0; i < 3 * HTTP_API_THROTTLE_FAILURES; i++) {
        decide("status", HttpMethodGet, kWifiPeer, false, "0000", false, true,
               now += HTTP_API_THROTTLE_WINDOW_MS / (HTTP_API_THROTTLE_FAILURES - 1));
    }
    // The warning is the sign of a refusal beginning, so an empty list means that the limit was
    // not reached once.
    EXPECT_TRUE(log.lines('W').empty());
}

// Uses the throttle alone, with small numbers as addresses. The table has a fixed number of slots,
// so a new address may have to push out an older one; the test fixes which one must not go.
TEST(WebServerThrottle, ManyAddressesShareTheSlotsWithoutForgettingABlockedOne) {
    HttpApiThrottle throttle = {};
    uint64_t now = 0;
    // One millisecond passes with each failure, so all of them count together. Address 1 also
    // becomes the oldest entry, the first that a choice by age alone would drop.
    for(unsigned i = 0; i < HTTP_API_THROTTLE_FAILURES; i++) http_api_throttle_record_failure(&throttle, 1, now++);
    EXPECT_TRUE(http_api_throttle_is_blocked(&throttle, 1, now));
    // Fewer new addresses than slots: the blocked one keeps its slot.
    for(uint32_t address = 2; address < 2 + HTTP_API_THROTTLE_SLOTS - 1; address++) {
        // Together with address 1 these fill the table exactly: with 8 slots the loop would run
        // from 2 to 8, seven new addresses.
        http_api_throttle_record_failure(&throttle, address, now++);
    }
    EXPECT_TRUE(http_api_throttle_is_blocked(&throttle, 1, now));
    // Address 2 has a single failure, which is remembered but is far from a refusal.
    EXPECT_FALSE(http_api_throttle_is_blocked(&throttle, 2, now));
    // More new addresses than slots: the others give way first.
    for(uint32_t address = 100; address < 100 + 2 * HTTP_API_THROTTLE_SLOTS; address++) {
        // Twice as many new addresses as slots arrive, so entries have to be replaced; those that
        // are not refused are the ones to go.
        http_api_throttle_record_failure(&throttle, address, now++);
    }
    EXPECT_TRUE(http_api_throttle_is_blocked(&throttle, 1, now)) << "a refused address keeps its slot";
}

// Only the major number is compared with the server's own 27, so 27.0.99 passes. A value that
// cannot be read is a bad request, a readable one with another major is incompatible: 255 is still
// read, 256 is not, and "027" counts as 27. The version route passes whatever is sent, so that a
// client of another version can still ask which one it faces.
TEST(WebServerVersionGate, MajorVersionDecides) {
    struct Case {
        const char* value; // null: no version given
        const char* uri;
        HttpApiVersionVerdict verdict;
    } cases[] = {
        {nullptr, "/api/status", HttpApiVersionPass},           {"27.15.0", "/api/status", HttpApiVersionPass},
        {"27.0.99", "/api/status", HttpApiVersionPass},         {"27", "/api/status", HttpApiVersionPass},
        {"26.0.0", "/api/status", HttpApiVersionIncompatible},  {"28.0.0", "/api/status", HttpApiVersionIncompatible},
        {"26.0.0", "/api/version", HttpApiVersionPass},         {"x.0.0", "/api/version", HttpApiVersionPass},
        {"x.0.0", "/api/status", HttpApiVersionBadRequest},     {"", "/api/status", HttpApiVersionBadRequest},
        {".1.0", "/api/status", HttpApiVersionBadRequest},      {"256.0.0", "/api/status", HttpApiVersionBadRequest},
        {"255.0.0", "/api/status", HttpApiVersionIncompatible}, {"027.1.1", "/api/status", HttpApiVersionPass},
        {"-27.0.0", "/api/status", HttpApiVersionBadRequest},
    };
    for(const Case& c : cases) {
        // Null and the empty string take different ways although both have length 0: no version
        // given passes, an empty one is a bad request.
        EXPECT_EQ(http_api_version_verdict(c.value, c.value ? strlen(c.value) : 0, mg_str(c.uri)), c.verdict)
            << (c.value ? c.value : "(none)") << " " << c.uri;
    }
    TekoString* text = teko_string_alloc();
    web_server_get_api_version_string(text);
    // The server's own version. Raising it means changing this text, the rows above that turn on
    // the major number, and the comparison below.
    EXPECT_STREQ(teko_string_get_cstr(text), "27.15.0");
    teko_string_free(text);
    // This check is another rule than the gate above: it accepts what is not newer than the
    // server. So 26.99.99 is compatible here although the gate turns major 26 away, and 27.15.1 is
    // too new by its last number alone.
    const SemVer older = {26, 99, 99}, same = {27, 15, 0}, newer = {27, 15, 1};
    EXPECT_TRUE(web_server_is_api_version_compatible(&older));
    EXPECT_TRUE(web_server_is_api_version_compatible(&same));
    EXPECT_FALSE(web_server_is_api_version_compatible(&newer));
}

// Each level adds to the one below. At 0 or less the 403 is written and the 200 is not; 1 also
// writes the 200 and adds the request id, 2 the user agent and 3 the local time. A missing user
// agent leaves "-" in its place, while a missing request id or query leaves nothing.
TEST(WebServerAccessLog, LinesAtEachLevelByteForByte) {
    const struct mg_str agent = mg_str("curl/7.88.1");
    const struct mg_str request_id = mg_str("abc-123");
    HttpApiAccessLogFacts full = {};
    full.ip4[0] = 10, full.ip4[1] = 0, full.ip4[2] = 4, full.ip4[3] = 1;
    full.method = mg_str("GET");
    full.uri = mg_str("/api/status");
    full.query = mg_str("a=1&b=2");
    full.status = 200;
    // The facts borrow these two strings by pointer, so agent and request_id have to live as long
    // as the facts and their copies are used.
    full.user_agent = &agent;
    full.request_id = &request_id;
    full.local_time = "2026-12-29T03:04:05+01:00";
    // The other facts are copies of this one or of full, changed in the fields a row is about. A
    // change to full therefore reaches each expected line.
    HttpApiAccessLogFacts bare = full;
    bare.query = mg_str_n(nullptr, 0);
    bare.user_agent = nullptr;
    bare.request_id = nullptr;
    HttpApiAccessLogFacts pending = bare;
    // -1 is what http_status_from_buffer gives when no status can be read. The line then shows
    // "-", and at level 0 such a request does not count as a failure.
    pending.status = -1;
    HttpApiAccessLogFacts refused = bare;
    refused.status = 403;
    // The four address bytes are still set, but for IPv6 they are not printed: the line begins
    // with "-" instead.
    refused.is_ip6 = true;
    HttpApiAccessLogFacts secrets = bare;
    secrets.uri = mg_str("/api/access");
    // Covers the masking of values in the query. Names are matched whole and in any case: KEY and
    // x-api-token lose their values, "keys" keeps its own, "mode=key" has the word only as a
    // value, and the last "key" has no value to hide.
    secrets.query = mg_str("mode=key&KEY=1234&keys=1&x-api-token=abc&key");
    struct Case {
        int level;
        const HttpApiAccessLogFacts* facts;
        const char* line; // null: not written
    } cases[] = {
        {0, &full, nullptr},
        {-1, &refused, "- - - \"GET /api/status\" 403"},
        {0, &refused, "- - - \"GET /api/status\" 403"},
        {1, &full, "10.0.4.1 - - \"GET /api/status?a=1&b=2\" 200 \"request-id: abc-123\""},
        {2, &full, "10.0.4.1 - - \"GET /api/status?a=1&b=2\" 200 \"curl/7.88.1\" \"request-id: abc-123\""},
        {3, &full,
         "10.0.4.1 - - [2026-12-29T03:04:05+01:00] \"GET /api/status?a=1&b=2\" 200 \"curl/7.88.1\" \"request-id: "
         "abc-123\""},
        {1, &bare, "10.0.4.1 - - \"GET /api/status\" 200"},
        {2, &bare, "10.0.4.1 - - \"GET /api/status\" 200 \"-\""},
        {2, &pending, "10.0.4.1 - - \"GET /api/status\" - \"-\""},
        {0, &pending, nullptr},
        {1, &secrets, "10.0.4.1 - - \"GET /api/access?mode=key&KEY=***&keys=1&x-api-token=***&key\" 200"},
    };
    TekoString* out = teko_string_alloc();
    for(const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const bool written = http_api_format_access_line(c.level, c.facts, out);
        EXPECT_EQ(written, c.line != nullptr);
        // One string serves all rows and may still hold an earlier line, so its text is looked at
        // only when a line was due and was written.
        if(c.line && written) {
            EXPECT_STREQ(teko_string_get_cstr(out), c.line);
        }
    }
    teko_string_free(out);
}

// A path is judged as it is written and refused instead of being tidied up: "." and ".." as whole
// names, doubled or final slashes and control characters all fail. It has to start with "/ext/",
// so "/extra/a" does not pass. Files below the tokens and web_server folders of apps_data are
// closed in any letter case. A dot inside a name or at its start is harmless, as "/ext/.hidden"
// shows.
TEST(WebServerUploads, TargetsStayInTheServersFolders) {
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/ext/user_assets/app/a.png", true},
        {"/ext/a", true},
        {"/data/upload.bin", false},
        {"/ext/apps_data/tokens/access.json", false},
        {"/ext/APPS_DATA/Tokens/access.json", false},
        {"/ext/apps_data/web_server/access.json", false},
        {"/ext/apps_data/./tokens/access.json", false},
        // The card drops a name's trailing dots and blanks: these are the folders above.
        {"/ext/apps_data/tokens./access.json", false},
        {"/ext/apps_data/web_server /access.json", false},
        {"/ext/apps_data. ./tokens/access.json", false},
        {"/ext/a.b/c d", true},
        {"/ext/apps_data/tokens", true},
        {"/ext/apps_data/other/settings.json", true},
        {"/ext/a/.", false},
        {"/ext/.hidden", true},
        {"/ext/../int/secret", false},
        {"/ext/a/../../int", false},
        {"/ext/a/..", false},
        {"/ext//a", false},
        {"/ext/", false},
        {"/ext", false},
        {"/int/a", false},
        {"/extra/a", false},
        {"ext/a", false},
        {"/ext/a\\..\\b", false},
        {"/ext/a\nb", false},
        {"/ext/dir/", false},
        {"", false},
    };
    for(const Case& c : cases) EXPECT_EQ(http_upload_path_is_allowed(c.path), c.allowed) << c.path;
}

// The key is a text and not a number: ten zeros are valid, while a sign or a trailing blank is
// not. The lengths are tried on both sides, 3 and 4 digits, 10 and 11.
TEST(WebServerAccessKey, FourToTenDigitsAndItsDigest) {
    struct Case {
        const char* key;
        bool valid;
    } cases[] = {
        {"1234", true},  {"0000000000", true}, {"123", false},  {"12345678901", false},
        {"12a4", false}, {"", false},          {"-123", false}, {"1234 ", false},
    };
    for(const Case& c : cases) EXPECT_EQ(api_access_key_is_valid(c.key), c.valid) << c.key;
    TekoString* digest = teko_string_alloc();
    api_access_key_digest("4321", digest);
    // The digest is written as 64 lower-case hexadecimal digits. The access table above sends the
    // same text as a credential, so a change of the digest has to be made in both places.
    EXPECT_STREQ(teko_string_get_cstr(digest), "fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3");
    teko_string_free(digest);
}

} // namespace

namespace {

// What POST wifi/connect reads from its body, and the first problem it names.
TEST(WebServerWifiConnect, TheBodyAndItsFirstProblem) {
    // The object is left open on purpose: each user appends the gateway and the closing brace,
    // which lets one row put an IPv6 gateway behind an otherwise good configuration.
    const std::string ip = "{\"ip_method\":\"static\",\"address\":\"192.168.50.7\",\"mask\":\"255.255.255.0\",";
    // The values are inserted as raw JSON, so a caller writes the quotation marks of a string
    // itself. This is how a row can give the number 7 as the ssid.
    const auto body = [](const std::string& ssid, const std::string& password, const std::string& security,
                         const std::string& ip_config) {
        return "{\"ssid\":" + ssid + ",\"password\":" + password + ",\"security\":" + security +
               ",\"ip_config\":" + ip_config + "}";
    };
    const std::string dhcp = "{\"ip_method\":\"dhcp\"}";
    struct Case {
        std::string body;
        const char* error; // empty: taken
    };
    // The parser stops at the first problem, going through ssid, password, security and ip_config
    // in this order. A value of the wrong type counts as missing, and so does each key of a body
    // that is not JSON. An ssid of 33 characters is still taken: that row gets as far as the
    // password, whose 64 characters are one too many. Security names are compared exactly, so
    // "wpa2" fails.
    const Case cases[] = {
        {body("\"Office\"", "\"secret\"", "\"WPA2\"", dhcp), ""},
        {body("\"100%_free\"", "\"\"", "\"Open\"", ip + "\"gateway\":\"192.168.50.1\"}"), ""},
        {"{\"password\":\"x\"}", "Key ssid is missing"},
        {body("7", "\"x\"", "\"WPA2\"", dhcp), "Key ssid is missing"},
        {body("\"\"", "\"x\"", "\"WPA2\"", dhcp), "ssid must not be empty"},
        {body("\"" + std::string(34, 'S') + "\"", "\"x\"", "\"WPA2\"", dhcp),
         "ssid must not be longer than 33 characters"},
        {body("\"" + std::string(33, 'S') + "\"", "\"" + std::string(64, 'p') + "\"", "\"WPA2\"", dhcp),
         "password must not be longer than 63 characters"},
        {"{\"ssid\":\"Office\",\"security\":\"WPA2\"}", "Key password is missing"},
        {body("\"Office\"", "\"x\"", "\"Unsupported\"", dhcp), "Unsupported is not valid security mode"},
        {body("\"Office\"", "\"x\"", "\"wpa2\"", dhcp), "wpa2 is not valid security mode"},
        {"{\"ssid\":\"Office\",\"password\":\"x\",\"security\":\"WPA2\"}", "ip_config is missing"},
        {body("\"Office\"", "\"x\"", "\"WPA2\"", "{}"), "Key ip_method is missing"},
        {body("\"Office\"", "\"x\"", "\"WPA2\"", "{\"ip_method\":\"auto\"}"), "auto is not valid ip_method"},
        {body("\"Office\"", "\"x\"", "\"WPA2\"", "{\"ip_method\":\"static\"}"), "Key address is missing"},
        {body("\"Office\"", "\"x\"", "\"WPA2\"",
              "{\"ip_method\":\"static\",\"address\":\"1.2.3.4\",\"mask\":\"255.255.255\",\"gateway\":\"1.2.3.1\"}"),
         "Unable to parse 255.255.255 as a valid ip"},
        {body("\"Office\"", "\"x\"", "\"WPA2\"", ip + "\"gateway\":\"fe80::1\"}"), "Address fe80::1 is not IPv4"},
        {"not json", "Key ssid is missing"},
    };
    sim_test::run([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.body);
            WifiCredentials credentials;
            WifiIpConfig ip_config;
            TekoString* error = teko_string_alloc();
            const bool taken =
                api_wifi_connect_parse_config(c.body.data(), c.body.size(), &credentials, &ip_config, error);
            // The result and the message have to agree: a body that is taken leaves the error text
            // empty.
            EXPECT_EQ(*c.error == '\0', taken);
            EXPECT_STREQ(c.error, teko_string_get_cstr(error));
            teko_string_free(error);
        }
        // The table looks only at acceptance and message; from here on the test checks where each
        // value of a good body ends up.
        WifiCredentials credentials;
        WifiIpConfig ip_config;
        TekoString* error = teko_string_alloc();
        const std::string taken =
            body("\"100%_free\"", "\"secret\"", "\"WPA2/WPA3\"", ip + "\"gateway\":\"192.168.50.1\"}");
        // The checks below read fields that a failed parse need not have filled, so the test goes
        // no further without success.
        ASSERT_TRUE(api_wifi_connect_parse_config(taken.data(), taken.size(), &credentials, &ip_config, error));
        EXPECT_STREQ("100%_free", credentials.ssid);
        EXPECT_STREQ("secret", credentials.passphrase);
        // The combined name stands for the transition mode, in which WPA2 and WPA3 are both
        // offered.
        EXPECT_EQ(WifiSecurityModeWpa3Transition, credentials.security_mode);
        EXPECT_EQ(WifiIpManagementStatic, ip_config.mgmt);
        // The bytes lie in the order in which the address is written, so index 3 is the last
        // number, 7.
        EXPECT_EQ(7, ip_config.ip4.address.bytes[3]);
        EXPECT_EQ(255, ip_config.ip4.mask.bytes[2]);
        EXPECT_EQ(1, ip_config.ip4.gateway.bytes[3]);
        EXPECT_EQ(0, ip_config.ip4.dns.bytes[0]) << "no DNS server is set";
        teko_string_free(error);
    });
}

} // namespace
