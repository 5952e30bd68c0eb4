// The Wi-Fi service's rules without the co-processor: which request each state admits, the state transitions
// and what they do to the info, the response frames as they are read (and dropped), the text forms, the
// settings document and the DHCP host name.

#include "wifi_i.h"

#include <log_capture.h>
#include <storage_board.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// In value order, Unknown as 0 up to Reconnecting as 5. Two tests use a state directly as an index
// into six-entry tables, so a new or reordered state means changing this list and those tables
// together.
constexpr WifiState kStates[] = {WifiStateUnknown,    WifiStateDisconnected,  WifiStateConnected,
                                 WifiStateConnecting, WifiStateDisconnecting, WifiStateReconnecting};

TEST(WifiRules, AdmissionByStateAndRequest) {
    // Rows: Init, Scan, Connect, Disconnect, BackendInfo, Forget, Deinit; columns: the states in value order.
    const WifiStatus E = WifiStatusError, O = WifiStatusOk, S = WifiStatusScanNotPossible,
                     C = WifiStatusAlreadyConnected, D = WifiStatusAlreadyDisconnected;
    // Both indexes are raw enum values, so rows must stay in request-type order and columns in
    // state order. A refusal depends on the request: row 2 (Connect) is Ok only in column 1
    // (Disconnected) and answers AlreadyConnected everywhere else, even in Unknown, whereas
    // Disconnect is Ok in columns 2, 3 and 5 (Connected, Connecting, Reconnecting).
    const WifiStatus expected[7][6] = {
        {O, E, E, E, E, E}, // Init
        {S, O, S, S, S, S}, // Scan
        {C, O, C, C, C, C}, // Connect
        {D, D, O, O, D, O}, // Disconnect
        {E, E, O, E, E, O}, // BackendInfo
        {E, O, E, E, E, E}, // Forget
        {E, O, O, O, O, O}, // Deinit
    };
    for(uint8_t type = 0; type < 7; type++) {
        for(WifiState state : kStates) {
            EXPECT_EQ(expected[type][state], wifi_state_check_request_type(state, type))
                << "request " << int(type) << " in state " << int(state);
        }
    }
}

TEST(WifiRules, TransitionsAndWhatTheyDoToTheInfo) {
    const WifiCredentials credentials = {"Office", "secret", WifiSecurityModeWpa2};
    // Handed to every transition below, but only those into Connected are expected to store it.
    WifiIpConfig obtained = {};
    obtained.mgmt = WifiIpManagementDynamic;
    obtained.ip4.address = {{192, 168, 50, 100}};
    // Allowed pairs; every other pair is a programming error.
    struct Allowed {
        WifiState from, to;
        bool reset; // every field cleared, rssi -99
    };
    // Sixteen of the 36 pairs are allowed. No state may move to itself, Unknown leads only to
    // Disconnected, and Connected cannot go to Disconnected without passing through Disconnecting
    // or Reconnecting. Entering Disconnected resets the info except from Connecting, so a failed
    // attempt keeps what was there.
    const Allowed allowed[] = {
        {WifiStateDisconnected, WifiStateUnknown, true},       {WifiStateConnected, WifiStateUnknown, true},
        {WifiStateConnecting, WifiStateUnknown, true},         {WifiStateDisconnecting, WifiStateUnknown, true},
        {WifiStateReconnecting, WifiStateUnknown, true},       {WifiStateUnknown, WifiStateDisconnected, true},
        {WifiStateDisconnected, WifiStateConnecting, false},   {WifiStateConnecting, WifiStateConnected, false},
        {WifiStateConnecting, WifiStateDisconnected, false},   {WifiStateConnecting, WifiStateDisconnecting, false},
        {WifiStateConnected, WifiStateDisconnecting, false},   {WifiStateConnected, WifiStateReconnecting, false},
        {WifiStateDisconnecting, WifiStateDisconnected, true}, {WifiStateReconnecting, WifiStateDisconnected, true},
        {WifiStateReconnecting, WifiStateConnected, false},    {WifiStateReconnecting, WifiStateDisconnecting, false},
    };
    for(WifiState from : kStates) {
        for(WifiState to : kStates) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            // Stays null when the pair is not listed, which is how the loop tells a refused
            // transition from an allowed one.
            const Allowed* row = nullptr;
            for(const Allowed& a : allowed) {
                if(a.from == from && a.to == to) row = &a;
            }
            // Built afresh for each pair, so no transition sees what an earlier one left. The
            // marked SSID, rssi and channel make a reset (empty, -99, 0) distinguishable from
            // values left alone.
            WifiInfo info = {};
            info.state = from;
            std::strcpy(info.ssid, "Before");
            info.rssi = -40;
            info.channel = 6;
            // The result is null when the transition was applied and otherwise the text of the
            // fault.
            const char* fault = wifi_state_transition_apply(&info, to, &credentials, &obtained);
            if(!row) {
                ASSERT_NE(nullptr, fault);
                // The message names only the state being left: Connected to Disconnected gives
                // "Invalid transition from WifiStateConnected". Unknown to Unknown is the one pair
                // with a text of its own.
                const std::string expected =
                    from == WifiStateUnknown && to == WifiStateUnknown
                        ? "Invalid transition to WifiStateUnknown"
                        : std::string("Invalid transition from WifiState") +
                              (const char*[]){"Unknown",    "Disconnected",  "Connected",
                                              "Connecting", "Disconnecting", "Reconnecting"}[from];
                EXPECT_EQ(expected, fault);
                EXPECT_EQ(from, info.state) << "nothing changes";
                continue;
            }
            ASSERT_EQ(nullptr, fault);
            EXPECT_EQ(to, info.state);
            if(row->reset) {
                EXPECT_STREQ("", info.ssid);
                EXPECT_EQ(-99, info.rssi);
                EXPECT_EQ(0, info.channel);
            } else if(to == WifiStateConnecting) {
                // Connecting takes the network from the credentials, so "Before" must be replaced
                // here. It is the only target where an SSID is written.
                EXPECT_STREQ("Office", info.ssid);
                EXPECT_EQ(WifiSecurityModeWpa2, info.security_mode);
            } else {
                // The other transitions without a reset leave the network details alone. Connected
                // to Reconnecting, for example, still shows "Before" at -40.
                EXPECT_STREQ("Before", info.ssid);
                EXPECT_EQ(-40, info.rssi);
            }
            if(to == WifiStateConnected) {
                // Compares the raw bytes of the whole struct, any padding included, so this
                // expects the configuration to be taken over as one block.
                EXPECT_EQ(0, std::memcmp(&obtained, &info.ip_config, sizeof(obtained)));
            }
        }
    }
    WifiInfo info = {};
    // 6 is the first value past the six states. The target is a valid one, so the fault can only
    // come from the current state, and its text names no state because there is no name to look
    // up.
    info.state = 6;
    EXPECT_STREQ("Invalid WifiState value", wifi_state_transition_apply(&info, WifiStateUnknown, nullptr, nullptr));
}

// Builds a full-size response with the type in byte 0, the status in byte 1 and zeros after them.
// The length matters: the decoder drops a frame that is even one byte short.
Bytes frame(uint8_t type, uint8_t status) {
    Bytes f(WIFI_RESPONSE_FRAME_SIZE, 0);
    f[0] = type;
    f[1] = status;
    return f;
}

// Lays out scan records of 36 bytes from offset 4: 34 bytes of name, the security mode, then the
// signal strength as a positive number. The count sits at 1012, right behind 28 records (4 + 36 *
// 28), so `names` must not hold more than 28 entries.
Bytes scan_frame(uint8_t count, const std::vector<std::string>& names) {
    Bytes f = frame(WifiRequestTypeScan, WifiStatusOk);
    for(size_t i = 0; i < names.size(); i++) {
        // A name of 34 characters fills its field and leaves no terminator, which the decoder has
        // to cope with. The limit keeps a longer one from running into the security byte.
        std::memcpy(f.data() + 4 + 36 * i, names[i].data(), std::min<size_t>(names[i].size(), 34));
        f[4 + 36 * i + 34] = WifiSecurityModeWpa2;
        f[4 + 36 * i + 35] = uint8_t(40 + i);
    }
    // Set apart from the number of names, so a test can claim more records than it filled in.
    f[1012] = count;
    return f;
}

TEST(WifiRules, ResponseFramesAsTheServiceReadsThem) {
    // A report carries its payload from offset 4: the state there, the BSSID in 5 to 10, the rssi
    // as a signed 32-bit number in 12 to 15 and the channel in 16. Byte 11 is left unused, which
    // puts the rssi on a multiple of four.
    Bytes report = frame(WifiRequestTypeBackendInfo, 0);
    report[4] = WifiBackendStateReconnecting;
    const uint8_t bssid[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    std::memcpy(report.data() + 5, bssid, 6);
    const int32_t rssi = -61;
    // Copied in the byte order of the machine running the test, so the decoder has to read it the
    // same way.
    std::memcpy(report.data() + 12, &rssi, 4);
    report[16] = 11;
    Bytes bad_report = report;
    // 3 is not a backend state the decoder accepts, so this otherwise identical report must be
    // dropped.
    bad_report[4] = 3;
    Bytes short_frame = frame(WifiRequestTypeInit, 0);
    short_frame.pop_back();
    struct Case {
        const char* what;
        Bytes frame;
        bool in_progress;
        uint8_t in_progress_type;
        WifiResponseVerdict verdict;
        uint8_t status; // of an answer
        bool noted;
    };
    // The highest known status is 8. Above it, as with 9 and 200, the answer still counts, but its
    // status becomes WifiStatusError and a note is left. Type 7 is dropped even though 7 is given
    // as the request in progress, so the range of the type is checked as well as the match. A
    // report needs no match: it gets through while a scan is pending.
    const Case cases[] = {
        {"an answer", frame(WifiRequestTypeConnect, WifiStatusAuthenticationFailed), true, WifiRequestTypeConnect,
         WifiResponseVerdictAnswer, WifiStatusAuthenticationFailed, false},
        {"one byte short", short_frame, true, WifiRequestTypeInit, WifiResponseVerdictDrop, 0, false},
        {"unsolicited", frame(WifiRequestTypeScan, 0), false, 0, WifiResponseVerdictDrop, 0, false},
        {"for another request", frame(WifiRequestTypeScan, 0), true, WifiRequestTypeConnect, WifiResponseVerdictDrop, 0,
         false},
        {"of an unknown type", frame(7, 0), true, 7, WifiResponseVerdictDrop, 0, false},
        {"status 9 reads as an error", frame(WifiRequestTypeInit, 9), true, WifiRequestTypeInit,
         WifiResponseVerdictAnswer, WifiStatusError, true},
        {"status 200 too", frame(WifiRequestTypeInit, 200), true, WifiRequestTypeInit, WifiResponseVerdictAnswer,
         WifiStatusError, true},
        {"status 8 is one", frame(WifiRequestTypeConnect, 8), true, WifiRequestTypeConnect, WifiResponseVerdictAnswer,
         WifiStatusConfigurationFailed, false},
        {"a report, whatever is in progress", report, true, WifiRequestTypeScan, WifiResponseVerdictReport, 0, false},
        {"a report of no state", bad_report, false, 0, WifiResponseVerdictDrop, 0, false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WifiResponse response;
        // Both start as null for each case, so a pointer that is set afterwards comes from this
        // call.
        const char* reason = nullptr;
        const char* note = nullptr;
        EXPECT_EQ(c.verdict, wifi_response_decode(c.frame.data(), c.frame.size(), c.in_progress, c.in_progress_type,
                                                  &response, &reason, &note));
        // A reason goes with a drop and with nothing else. An altered status is told through the
        // note instead.
        EXPECT_EQ(c.verdict == WifiResponseVerdictDrop, reason != nullptr);
        EXPECT_EQ(c.noted, note != nullptr);
        // The status is meaningful only in an answer; the 0 in the other rows is just a filler.
        if(c.verdict == WifiResponseVerdictAnswer) {
            EXPECT_EQ(c.status, response.status);
        }
    }
    WifiResponse response;
    const char* reason;
    // This call passes no place for a note, which the decoder accepts. The assertion stops the
    // test on another verdict, since the fields read below would then not have been filled in.
    ASSERT_EQ(WifiResponseVerdictReport,
              wifi_response_decode(report.data(), report.size(), false, 0, &response, &reason, nullptr));
    EXPECT_EQ(WifiBackendStateReconnecting, response.backend.state);
    EXPECT_EQ(0, std::memcmp(bssid, response.backend.bssid, 6));
    EXPECT_EQ(-61, response.backend.rssi);
    EXPECT_EQ(11, response.backend.channel);

    // A count above 28 is 28; a name without its terminator keeps 33 characters.
    const std::string long_name(34, 'N');
    // The count byte claims 200 while only two records are filled in. The frame has room for 28,
    // so the count has to be cut before the records are walked.
    Bytes scan = scan_frame(200, {long_name, "Office"});
    const char* note = nullptr;
    ASSERT_EQ(WifiResponseVerdictAnswer,
              wifi_response_decode(scan.data(), scan.size(), true, WifiRequestTypeScan, &response, &reason, &note));
    // Cutting the count is noted, yet the frame remains an answer and its networks are used.
    EXPECT_NE(nullptr, note);
    EXPECT_EQ(WIFI_SCAN_RESULTS_MAX, response.scan.count);
    EXPECT_EQ(std::string(33, 'N'), response.scan.results[0].ssid);
    EXPECT_STREQ("Office", response.scan.results[1].ssid);
    // Record 1 was written with 40 + 1, and the decoder passes the positive number on without
    // changing its sign.
    EXPECT_EQ(41, response.scan.results[1].rssi);
}

TEST(WifiRules, TheRequestFrameCarriesTheCredentialsOfAConnectOnly) {
    const WifiCredentials credentials = {"Office", "secret", WifiSecurityModeWpa3};
    // Left uninitialised, so the terminators the string checks rely on must be written by the
    // build itself. The type is at 0, the SSID at 1, the passphrase at 35 and the security mode at
    // 99, which leaves 34 and 64 bytes for the two strings.
    uint8_t f[WIFI_REQUEST_FRAME_SIZE];
    wifi_request_frame_build(f, WifiRequestTypeConnect, &credentials);
    EXPECT_EQ(WifiRequestTypeConnect, f[0]);
    EXPECT_STREQ("Office", reinterpret_cast<const char*>(f + 1));
    EXPECT_STREQ("secret", reinterpret_cast<const char*>(f + 35));
    EXPECT_EQ(WifiSecurityModeWpa3, f[99]);
    // The same buffer is used again on purpose: it still holds the SSID and passphrase of the
    // connect, and the build has to clear them even though credentials are passed in again.
    wifi_request_frame_build(f, WifiRequestTypeScan, &credentials);
    EXPECT_EQ(WifiRequestTypeScan, f[0]);
    EXPECT_TRUE(std::all_of(f + 1, f + WIFI_REQUEST_FRAME_SIZE, [](uint8_t b) { return b == 0; }));
}

TEST(WifiRules, TextForms) {
    char text[48];
    const uint8_t bssid[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    wifi_format_bssid(bssid, text, sizeof(text));
    EXPECT_STREQ("0A:1B:2C:3D:4E:5F", text);
    const uint8_t address[4] = {192, 168, 1, 20};
    wifi_format_ipv4(address, text, sizeof(text));
    EXPECT_STREQ("192.168.1.20", text);
    struct Case {
        std::vector<uint16_t> groups;
        const char* text;
    };
    // Of the runs of two or more zero groups the longest is shortened to "::", and the first one
    // on a tie. In 0:0:0:1:0:0:0:0 the last four groups beat the first three, giving "0:0:0:1::",
    // while 1:0:0:0:2:0:0:0 has two runs of three and shortens the first. Hex digits come out in
    // lower case without leading zeros.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0xfe80, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
        {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"}, // two runs of two: the first
        {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {{1, 0, 0, 0, 2, 0, 0, 0}, "1::2:0:0:0"},
        {{0, 0, 0, 1, 0, 0, 0, 0}, "0:0:0:1::"},
        {{0xABCD, 0xEF01, 2, 3, 4, 5, 6, 7}, "abcd:ef01:2:3:4:5:6:7"},
    };
    for(const Case& c : cases) {
        uint8_t bytes[16];
        for(int i = 0; i < 8; i++) {
            // The formatter takes the address in network order, high byte first: 0xfe80 becomes
            // fe, then 80.
            bytes[2 * i] = uint8_t(c.groups[size_t(i)] >> 8);
            bytes[2 * i + 1] = uint8_t(c.groups[size_t(i)]);
        }
        wifi_format_ipv6(bytes, text, sizeof(text));
        EXPECT_STREQ(c.text, text);
    }
}

TEST(WifiRules, TheDhcpHostNameIsALabel) {
    // The name "Kestrin" stays as it is; the others get "Kestrin-" in front. A space, an
    // apostrophe and an underscore each become a hyphen, since a host name label holds only
    // letters, digits and hyphens.
    const std::pair<const char*, const char*> cases[] = {
        {"Kestrin", "Kestrin"},
        {"Desk 42", "Kestrin-Desk-42"},
        {"Bob's desk", "Kestrin-Bob-s-desk"},
        {"a-b_c", "Kestrin-a-b-c"},
    };
    for(const auto& [name, host] : cases) {
        char out[40];
        wifi_net_hostname_from_device_name(name, out, sizeof(out));
        EXPECT_STREQ(host, out) << name;
    }
}

class WifiSettingsFile : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        StorageBoard::SetUp();
        attach();
        publish_storage_ = true;
    }
};

TEST_F(WifiSettingsFile, TheDocumentItsDefaultsAndWhatItRefuses) {
    boot(
        [](Storage*) {
            WifiSettings settings;
            wifi_settings_defaults(&settings);
            TekoString* text = teko_string_alloc();
            ASSERT_TRUE(wifi_settings_to_text(&settings, text));
            const std::string defaults = teko_string_get_cstr(text);
            // The tab after each colon is part of what is searched for, so a change in how the
            // JSON is printed fails here even if the values stay the same.
            for(const char* part :
                {"\"ssid\":\t\"\"", "\"passphrase\":\t\"\"", "\"security\":\t\"open\"", "\"management\":\t\"dhcp\"",
                 "\"type\":\t\"v4\"", "\"address\":\t\"0.0.0.0\"", "\"local\":\t\"::\""}) {
                EXPECT_NE(std::string::npos, defaults.find(part)) << part << " in " << defaults;
            }
            EXPECT_EQ(std::string::npos, defaults.find("dns")) << "no DNS server is stored";

            // A static configuration as written, back to the same values; the IPv6 part is never read.
            std::strcpy(settings.credentials.ssid, "Office");
            std::strcpy(settings.credentials.passphrase, "secret");
            settings.credentials.security_mode = WifiSecurityModeWpaWpa2Mixed;
            settings.ip_config.mgmt = WifiIpManagementStatic;
            settings.ip_config.ip4.address = {{192, 168, 50, 7}};
            settings.ip_config.ip4.mask = {{255, 255, 255, 0}};
            settings.ip_config.ip4.gateway = {{192, 168, 50, 1}};
            settings.ip_config.ip4.dns = {{9, 9, 9, 9}};
            // Set only to show that the two directions differ: "::1" must appear in the text, yet
            // the byte has to be 0 after reading it back.
            settings.ip_config.ip6.global.bytes[15] = 1;
            ASSERT_TRUE(wifi_settings_to_text(&settings, text));
            const std::string written = teko_string_get_cstr(text);
            EXPECT_NE(std::string::npos, written.find("\"security\":\t\"wpa_wpa2_mixed\""));
            EXPECT_NE(std::string::npos, written.find("\"global\":\t\"::1\""));
            WifiSettings back;
            ASSERT_TRUE(wifi_settings_from_text(written.data(), written.size(), &back));
            EXPECT_STREQ("Office", back.credentials.ssid);
            EXPECT_STREQ("secret", back.credentials.passphrase);
            EXPECT_EQ(WifiSecurityModeWpaWpa2Mixed, back.credentials.security_mode);
            EXPECT_EQ(WifiIpManagementStatic, back.ip_config.mgmt);
            // Twelve bytes are three addresses of four: address, mask and gateway. The DNS server
            // set above is not stored, so a comparison of the whole struct would not hold.
            EXPECT_EQ(0, std::memcmp(&settings.ip_config.ip4, &back.ip_config.ip4, 12));
            EXPECT_EQ(0, back.ip_config.ip6.global.bytes[15]);

            // A mask of three parts is no address: the field falls back to its default.
            std::string three = written;
            three.replace(three.find("255.255.255.0"), 13, "255.255.255");
            // False does not mean the result is unusable: only the broken mask falls back to
            // zeros, while the address from the same document is still read.
            EXPECT_FALSE(wifi_settings_from_text(three.data(), three.size(), &back));
            EXPECT_EQ(0, back.ip_config.ip4.mask.bytes[0]);
            EXPECT_EQ(192, back.ip_config.ip4.address.bytes[0]);

            // A passphrase of 64 characters is refused, and the refusal does not show it.
            sim_test::LogCapture log;
            std::string long_pass = written;
            const std::string secret = std::string(64, 'Z');
            // Searching with the quotes, 8 characters in all, hits the value as a whole. 64
            // characters are one too many for the request frame, whose 64-byte passphrase field
            // leaves 63 beside the terminator.
            long_pass.replace(long_pass.find("\"secret\""), 8, "\"" + secret + "\"");
            EXPECT_FALSE(wifi_settings_from_text(long_pass.data(), long_pass.size(), &back));
            // The previous read left "secret" in here, so an empty string shows that the field was
            // reset and not merely skipped.
            EXPECT_STREQ("", back.credentials.passphrase);
            EXPECT_EQ(std::string::npos, log.text().find(secret));
            teko_string_free(text);
        },
        "wifi");
}

} // namespace
