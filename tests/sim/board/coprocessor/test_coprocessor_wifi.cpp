// The co-processor's Wi-Fi in virtual time, spoken to over the firmware's end of the link: the answers to Init,
// Scan, Connect and Disconnect, the reports when the joined network goes and comes back, silence, the spoiled
// answers tests need, and the frames that channel 2 carries to and from the access point's network.

#include "intercom_fixture.h"

#include <sim_coprocessor_wifi.h>
#include <sim_coprocessor_wifi_words.h>
#include <sim_ethernet.h>
#include <temp_folder.h>

#include <core/kernel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace intercom_test;
using Bytes = std::vector<uint8_t>;

// What arrives on channels 1 and 2, copied on the link's receive thread.
struct Received {
    // Guards both lists: the callbacks append on the receive thread while take() empties them on
    // the test's thread.
    std::mutex mutex;
    std::vector<Bytes> control, data;
};
Received g_received;

void on_control(const uint8_t* data, size_t size, void*) {
    std::lock_guard lock(g_received.mutex);
    // One call makes one element, so the number of elements is the number of frames and each keeps
    // its own length. Tests count and measure them on that basis.
    g_received.control.emplace_back(data, data + size);
}

void on_data(const uint8_t* data, size_t size, void*) {
    std::lock_guard lock(g_received.mutex);
    g_received.data.emplace_back(data, data + size);
}

struct Link {
    IntercomChannel* control;
    IntercomChannel* data;
};

// Inside a fresh process: the link up with both channels open, the model's radio attached with short timings.
template <typename Body> void with_radio(Body body) {
    // The callbacks fill a global, so a process for each test also keeps one test's leftover
    // frames out of the next one's counts.
    in_fresh_process([&] {
        power_on();
        sim_coprocessor_wifi_attach();
        // Set before the firmware's end starts, so the first request already meets these timings.
        // The first number is the scan's duration in milliseconds, which the scan test checks
        // against the tick counter.
        sim_coprocessor_wifi_set_timing(1000, 300, 3000);
        sim_test::run([&] {
            Intercom* intercom = start();
            Link link{intercom_channel_open(intercom, IntercomChannelIdWifiControl, on_control, nullptr),
                      intercom_channel_open(intercom, IntercomChannelIdWifiData, on_data, nullptr)};
            teko_delay_ms(20); // the co-processor sees both channels open
            // A failed ASSERT inside the body returns from the body only, so stop() below still
            // runs.
            body(link);
            stop();
        });
    });
}

// Everything received on one channel within `ms` from now (the wait ends early once `count` frames are in).
std::vector<Bytes> take(std::vector<Bytes>& received, size_t count, uint32_t ms) {
    // Polls once per millisecond. The lock is let go before each delay, or the callbacks could not
    // add the frames being waited for.
    for(uint32_t waited = 0; waited < ms; waited++) {
        {
            std::lock_guard lock(g_received.mutex);
            // Asking for more frames than are due makes the wait last the whole `ms`, which is how
            // tests prove that nothing extra comes. A count of 0 is met at once.
            if(received.size() >= count) break;
        }
        teko_delay_ms(1);
    }
    std::lock_guard lock(g_received.mutex);
    // Takes the whole list, even beyond `count`, so the next call sees only newer frames. A vector
    // that was moved from has no promised content, hence the clear.
    std::vector<Bytes> frames = std::move(received);
    received.clear();
    return frames;
}

// The default wait outlasts the 1000 ms of a scan, so a scan's answer needs no limit of its own.
std::vector<Bytes> control_frames(size_t count, uint32_t ms = 5000) {
    return take(g_received.control, count, ms);
}

std::vector<Bytes> data_frames(size_t count, uint32_t ms = 1000) {
    return take(g_received.data, count, ms);
}

Bytes request(uint8_t type, const char* ssid = "", const char* passphrase = "", uint8_t security = 0) {
    // Layout: type at 0, name at 1 to 34, passphrase at 35 to 98, security at 99. Everything
    // starts as zero, so "Office" fills bytes 1 to 6 and byte 7 ends it.
    Bytes r(SIM_COPROCESSOR_WIFI_REQUEST_SIZE, 0);
    r[0] = type;
    // A name of up to 33 characters keeps a zero behind it; one of 34 fills the field and has no
    // terminator.
    std::memcpy(r.data() + 1, ssid, std::min<size_t>(std::strlen(ssid), 34));
    // The limit of 64 ends the copy at byte 98, just before the security byte.
    std::memcpy(r.data() + 35, passphrase, std::min<size_t>(std::strlen(passphrase), 64));
    r[99] = security;
    return r;
}

void send(Link& link, const Bytes& r) {
    // ASSERT leaves this helper only. After a failed send, ask() still waits and then returns
    // whatever came, so the failure shows up in the caller's count as well.
    ASSERT_EQ(r.size(), intercom_tx(link.control, r.data(), r.size(), 1000));
}

// One exchange: the answer frames that came within `ms`.
std::vector<Bytes> ask(Link& link, const Bytes& r, size_t expected = 1, uint32_t ms = 5000) {
    // Older frames are not thrown away first: anything still waiting is returned together with the
    // answer. Tests therefore collect every report they expect before asking again.
    send(link, r);
    return control_frames(expected, ms);
}

int32_t rssi_of(const Bytes& report) {
    int32_t value;
    // A signed 32-bit value at byte 12 of a report, copied out because a byte buffer gives no
    // alignment for reading it in place.
    std::memcpy(&value, report.data() + 12, 4);
    return value;
}

std::string scan_name(const Bytes& answer, size_t index) {
    // Entries of 36 bytes start at byte 4: a name of 34, then security, then strength. Entry 1
    // starts at byte 40, and a 28th entry ends at 1012, where the count is kept.
    const char* entry = reinterpret_cast<const char*>(answer.data() + 4 + 36 * index);
    // The length stops at 34, so a name without a terminator does not run on into the security
    // byte.
    return std::string(entry, strnlen(entry, 34));
}

TEST(CoprocessorWifi, InitGivesTheMacAndScanListsWhatIsInRangeStrongestFirst) {
    with_radio([](Link& link) {
        const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        sim_coprocessor_wifi_set_mac(mac);
        std::vector<Bytes> init = ask(link, request(SimWifiRequestInit));
        ASSERT_EQ(1u, init.size());
        ASSERT_EQ(SIM_COPROCESSOR_WIFI_RESPONSE_SIZE, init[0].size());
        EXPECT_EQ(SimWifiRequestInit, init[0][0]);
        EXPECT_EQ(SimWifiStatusOk, init[0][1]);
        EXPECT_TRUE(std::equal(mac, mac + 6, init[0].begin() + 4));

        // Strength is given without its sign, so a smaller number is a stronger signal. The
        // expected order is 40, 60, 80; "Gone" at 30 would lead the list if dropping it did not
        // take it out of range.
        ASSERT_TRUE(sim_coprocessor_wifi_ap_add("Weak", SimWifiSecurityOpen, "", 80));
        ASSERT_TRUE(sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 40));
        ASSERT_TRUE(sim_coprocessor_wifi_ap_add("100%_free", SimWifiSecurityWpa3, "x", 60));
        ASSERT_TRUE(sim_coprocessor_wifi_ap_add("Gone", SimWifiSecurityOpen, "", 30));
        ASSERT_TRUE(sim_coprocessor_wifi_ap_drop("Gone"));
        const uint32_t before = teko_get_tick();
        std::vector<Bytes> scan = ask(link, request(SimWifiRequestScan));
        ASSERT_EQ(1u, scan.size());
        EXPECT_GE(teko_get_tick() - before, 1000u) << "a scan takes its time";
        EXPECT_EQ(3, scan[0][1012]);
        EXPECT_EQ("Office", scan_name(scan[0], 0));
        EXPECT_EQ(SimWifiSecurityWpa2, scan[0][4 + 34]);
        EXPECT_EQ(40, scan[0][4 + 35]);
        EXPECT_EQ("100%_free", scan_name(scan[0], 1));
        EXPECT_EQ("Weak", scan_name(scan[0], 2));

        // More than 28 in range: the 28 strongest.
        for(int i = 0; i < 30; i++)
            sim_coprocessor_wifi_ap_add(("Net" + std::to_string(i)).c_str(), SimWifiSecurityOpen, "", uint8_t(20 + i));
        // Now 33 are in range: the three from before and 30 new ones at 20 to 49. Net0 at 20 is
        // the strongest and has to come first, although it was added after the others.
        scan = ask(link, request(SimWifiRequestScan));
        ASSERT_EQ(1u, scan.size());
        EXPECT_EQ(SIM_COPROCESSOR_WIFI_SCAN_MAX, scan[0][1012]);
        EXPECT_EQ("Net0", scan_name(scan[0], 0));
        EXPECT_EQ(2u, sim_coprocessor_wifi_requests(SimWifiRequestScan));
    });
}

TEST(CoprocessorWifi, ConnectChecksNameSecurityAndPassphrase) {
    with_radio([](Link& link) {
        sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 55);
        sim_coprocessor_wifi_ap_add("Cafe", SimWifiSecurityOpen, "", 0);
        sim_coprocessor_wifi_ap_add("Home", SimWifiSecurityWpaWpa2Mixed, "pass1234", 0);
        sim_coprocessor_wifi_ap_add("New", SimWifiSecurityWpa3Transition, "pass1234", 0);
        struct Case {
            const char* ssid;
            const char* passphrase;
            uint8_t security;
            uint8_t status;
        };
        // Names are compared with their case, so "office" is not found. An open network takes any
        // passphrase. The mixed network accepts WPA but not WPA3, and the WPA3 transition one
        // accepts WPA2. The last row has to join "Office" with "secret", because the checks after
        // the loop read back that passphrase.
        const Case cases[] = {
            {"Office", "wrong", SimWifiSecurityWpa2, SimWifiStatusAuthenticationFailed},
            {"Office", "secret", SimWifiSecurityWpa3, SimWifiStatusAuthenticationFailed},
            {"Office", "secret", SimWifiSecurityUnsupported, SimWifiStatusError},
            {"Nowhere", "secret", SimWifiSecurityWpa2, SimWifiStatusAccessPointNotFound},
            {"office", "secret", SimWifiSecurityWpa2, SimWifiStatusAccessPointNotFound},
            {"Cafe", "anything", SimWifiSecurityOpen, SimWifiStatusOk},
            {"Home", "pass1234", SimWifiSecurityWpa, SimWifiStatusOk},
            {"Home", "pass1234", SimWifiSecurityWpa3, SimWifiStatusAuthenticationFailed},
            {"New", "pass1234", SimWifiSecurityWpa2, SimWifiStatusOk},
            {"Office", "secret", SimWifiSecurityWpa2, SimWifiStatusOk},
        };
        for(const Case& c : cases) {
            SCOPED_TRACE(std::string(c.ssid) + "/" + c.passphrase + "/" + std::to_string(c.security));
            // A success brings the answer and a report, a refusal the answer alone. The wait ends
            // when that number is in, so a late extra frame would be found by the next row's count
            // or by the check after the loop.
            std::vector<Bytes> frames = ask(link, request(SimWifiRequestConnect, c.ssid, c.passphrase, c.security),
                                            c.status == SimWifiStatusOk ? 2 : 1);
            ASSERT_GE(frames.size(), 1u);
            EXPECT_EQ(SimWifiRequestConnect, frames[0][0]);
            EXPECT_EQ(c.status, frames[0][1]);
            if(c.status != SimWifiStatusOk) {
                EXPECT_EQ(1u, frames.size());
                continue;
            }
            // Joined: a report of the network follows the answer.
            ASSERT_EQ(2u, frames.size());
            EXPECT_EQ(SimWifiRequestBackendInfo, frames[1][0]);
            EXPECT_EQ(1, frames[1][4]);
            char joined[40];
            // Each successful row joins straight from the network of the row before, with no
            // Disconnect between them.
            sim_coprocessor_wifi_joined(joined, sizeof(joined));
            EXPECT_STREQ(c.ssid, joined);
        }
        EXPECT_TRUE(control_frames(0, 1).empty()) << "nothing more";
        char passphrase[70];
        sim_coprocessor_wifi_last_passphrase(passphrase, sizeof(passphrase));
        EXPECT_STREQ("secret", passphrase);

        // A name without its terminator is nothing it could join; Disconnect leaves.
        Bytes unterminated = request(SimWifiRequestConnect);
        // Fills bytes 1 to 34, the whole name field, so the first zero belongs to the passphrase
        // field.
        std::memset(unterminated.data() + 1, 'A', 34);
        EXPECT_EQ(SimWifiStatusError, ask(link, unterminated)[0][1]);
        std::vector<Bytes> left = ask(link, request(SimWifiRequestDisconnect));
        ASSERT_EQ(1u, left.size());
        EXPECT_EQ(SimWifiStatusOk, left[0][1]);
        EXPECT_EQ(SimWifiLinkIdle, sim_coprocessor_wifi_link());
        // A type it does not know is answered with an error of that type.
        std::vector<Bytes> odd = ask(link, request(9));
        ASSERT_EQ(1u, odd.size());
        EXPECT_EQ(9, odd[0][0]);
        EXPECT_EQ(SimWifiStatusError, odd[0][1]);
    });
}

TEST(CoprocessorWifi, ReportsWhenTheJoinedNetworkGoesComesBackOrIsGivenUp) {
    with_radio([](Link& link) {
        sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 55);
        // The 2 is the security number for WPA2, the one the word "WPA2" parses to in
        // SecurityWords; the other 2 is the number of frames, answer and report.
        std::vector<Bytes> joined = ask(link, request(SimWifiRequestConnect, "Office", "secret", 2), 2);
        ASSERT_EQ(2u, joined.size());
        const Bytes report = joined[1];
        EXPECT_EQ(-55, rssi_of(report));
        // Low byte first: bytes 6 and 0 would give channel 6.
        const uint16_t channel = uint16_t(report[16] | report[17] << 8);
        EXPECT_GE(channel, 1);
        EXPECT_LE(channel, 11);
        EXPECT_EQ(0x02, report[5]) << "a BSSID of its own";

        // A null name means the network that is joined at the moment; with none joined the call
        // returns false, as the end of this test shows.
        ASSERT_TRUE(sim_coprocessor_wifi_ap_drop(nullptr));
        std::vector<Bytes> lost = control_frames(1);
        ASSERT_EQ(1u, lost.size());
        // Byte 4 of a report is the link's state: 1 joined, 2 lost but still trying, 0 given up.
        EXPECT_EQ(2, lost[0][4]);
        // Bytes 5 to 17 hold the BSSID, the signal strength and the channel. The report of the
        // loss repeats them from the join, so it still says which network went.
        EXPECT_TRUE(std::equal(report.begin() + 5, report.begin() + 18, lost[0].begin() + 5));
        EXPECT_EQ(SimWifiLinkReconnecting, sim_coprocessor_wifi_link());
        EXPECT_TRUE(control_frames(1, 10000).empty()) << "it keeps trying without a word";

        ASSERT_TRUE(sim_coprocessor_wifi_ap_restore(nullptr));
        std::vector<Bytes> back = control_frames(1);
        ASSERT_EQ(1u, back.size());
        EXPECT_EQ(1, back[0][4]);
        EXPECT_EQ(SimWifiLinkConnected, sim_coprocessor_wifi_link());

        // Dropping leaves the network in the table, ready to be restored; removing deletes it. The
        // loss is reported first as with a drop, and then a second report with state 0 says that
        // the radio has given up.
        ASSERT_TRUE(sim_coprocessor_wifi_ap_remove(nullptr));
        std::vector<Bytes> removed = control_frames(2, 5000);
        ASSERT_EQ(2u, removed.size());
        EXPECT_EQ(2, removed[0][4]);
        EXPECT_EQ(0, removed[1][4]);
        EXPECT_EQ(SimWifiLinkIdle, sim_coprocessor_wifi_link());
        EXPECT_EQ(0u, sim_coprocessor_wifi_ap_count());
        EXPECT_FALSE(sim_coprocessor_wifi_ap_drop(nullptr)) << "nothing joined";
    });
}

TEST(CoprocessorWifi, SilenceAndSpoiledAnswers) {
    with_radio([](Link& link) {
        sim_coprocessor_wifi_set_silent(true);
        EXPECT_TRUE(ask(link, request(SimWifiRequestInit), 1, 10000).empty());
        sim_coprocessor_wifi_set_silent(false);
        EXPECT_EQ(1u, ask(link, request(SimWifiRequestInit)).size());
        EXPECT_EQ(2u, sim_coprocessor_wifi_requests(SimWifiRequestInit)) << "heard while silent";

        sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 55);
        // `frames` is the exact number of answers a fault should leave and `size` the length of
        // the first one. A whole answer has 1016 bytes, so the short one lacks just its last byte.
        struct Case {
            SimWifiFault fault;
            uint8_t type;
            size_t frames;
            size_t size;
            uint8_t at_0, at_1; // type and status of the first frame
        };
        const Case cases[] = {
            {SimWifiFaultShortAnswer, SimWifiRequestInit, 1, 1015, SimWifiRequestInit, 0},
            {SimWifiFaultWrongType, SimWifiRequestInit, 1, 1016, SimWifiRequestScan, 0},
            {SimWifiFaultStatus9, SimWifiRequestInit, 1, 1016, SimWifiRequestInit, 9},
            {SimWifiFaultStatus200, SimWifiRequestInit, 1, 1016, SimWifiRequestInit, 200},
            {SimWifiFaultTwice, SimWifiRequestInit, 2, 1016, SimWifiRequestInit, 0},
            {SimWifiFaultNoAnswer, SimWifiRequestInit, 0, 0, 0, 0},
            {SimWifiFaultSsidWithoutNul, SimWifiRequestScan, 1, 1016, SimWifiRequestScan, 0},
            {SimWifiFaultCount200, SimWifiRequestScan, 1, 1016, SimWifiRequestScan, 0},
        };
        for(const Case& c : cases) {
            SCOPED_TRACE(int(c.fault));
            sim_coprocessor_wifi_inject(c.fault);
            // One frame more than expected is asked for, so the wait runs its full 3000 ms and a
            // surplus answer would be counted. That also leaves room for a scan's 1000 ms.
            std::vector<Bytes> frames = ask(link, request(c.type), c.frames + 1, 3000);
            ASSERT_EQ(c.frames, frames.size());
            if(c.frames == 0) continue;
            EXPECT_EQ(c.size, frames[0].size());
            EXPECT_EQ(c.at_0, frames[0][0]);
            EXPECT_EQ(c.at_1, frames[0][1]);
            if(c.fault == SimWifiFaultSsidWithoutNul) {
                // With no terminator in the field, the name is as long as the field itself.
                EXPECT_EQ(34u, scan_name(frames[0], 0).size());
            }
            if(c.fault == SimWifiFaultCount200) {
                // The count byte claims 200 entries where the answer has room for 28, so a reader
                // has to limit it before walking the list.
                EXPECT_EQ(200, frames[0][1012]);
            }
        }
        // No request is sent here: the frame comes by itself and looks like the answer to a scan.
        sim_coprocessor_wifi_inject(SimWifiFaultUnsolicited);
        std::vector<Bytes> unasked = control_frames(1);
        ASSERT_EQ(1u, unasked.size());
        EXPECT_EQ(SimWifiRequestScan, unasked[0][0]);
        sim_coprocessor_wifi_inject(SimWifiFaultShortReport);
        std::vector<Bytes> short_report = control_frames(1);
        ASSERT_EQ(1u, short_report.size());
        // Too short to reach the signal strength at byte 12, so only the type is looked at.
        EXPECT_EQ(10u, short_report[0].size());
        EXPECT_EQ(SimWifiRequestBackendInfo, short_report[0][0]);
        // The next answer is whole again.
        EXPECT_EQ(SIM_COPROCESSOR_WIFI_RESPONSE_SIZE, ask(link, request(SimWifiRequestInit))[0].size());
    });
}

TEST(CoprocessorWifi, ChannelTwoCarriesFramesOnlyWhileJoined) {
    with_radio([](Link& link) {
        const sim_ethernet::Mac mac = {0x02, 0x57, 0x4C, 0, 0, 1};
        const Bytes ask_router = sim_ethernet::arp_ask(mac, {192, 168, 50, 100}, SimWifiAccessPoint::kRouter);
        // The link accepts the whole frame even with no network joined; the frame is lost at the
        // radio, so the size returned here says nothing about delivery.
        ASSERT_EQ(ask_router.size(), intercom_tx(link.data, ask_router.data(), ask_router.size(), 1000));
        EXPECT_TRUE(data_frames(1, 200).empty()) << "not joined: the radio carries nothing";

        sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 55);
        ASSERT_EQ(2u, ask(link, request(SimWifiRequestConnect, "Office", "secret", 2), 2).size());
        std::vector<Bytes> seen;
        sim_coprocessor_wifi_access_point().set_monitor(
            [&seen](const uint8_t* f, size_t n) { seen.emplace_back(f, f + n); });
        ASSERT_EQ(ask_router.size(), intercom_tx(link.data, ask_router.data(), ask_router.size(), 1000));
        std::vector<Bytes> answer = data_frames(1);
        ASSERT_EQ(1u, answer.size());
        // 14 bytes of Ethernet header and 28 of ARP.
        EXPECT_EQ(42u, answer[0].size());
        EXPECT_EQ(sim_ethernet::kTypeArp, sim_ethernet::ether_type(answer[0].data(), answer[0].size()));
        // The monitor sees frames coming from the device. The router's answer is not among them,
        // which is why one exchange leaves one entry.
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(ask_router, seen[0]);
        EXPECT_EQ(1u, sim_coprocessor_wifi_frames_from_device());
        EXPECT_EQ(1u, sim_coprocessor_wifi_frames_to_device());

        // A frame from the network as long as a link frame carries; a longer one cannot be carried.
        SimWifiAccessPoint& ap = sim_coprocessor_wifi_access_point();
        const Bytes longest(SIM_COPROCESSOR_PAYLOAD_MAX, 0x5A), too_long(SIM_COPROCESSOR_PAYLOAD_MAX + 1, 0x5A);
        // The longer frame goes first: if it were carried or cut to fit, it would arrive ahead of
        // the other and the comparison would fail.
        ap.from_uplink(too_long.data(), too_long.size());
        ap.from_uplink(longest.data(), longest.size());
        std::vector<Bytes> carried = data_frames(1);
        ASSERT_EQ(1u, carried.size());
        EXPECT_EQ(longest, carried[0]);

        // Out of range: nothing either way.
        sim_coprocessor_wifi_ap_drop(nullptr);
        // Takes the report of the loss and, by waiting for it, makes sure the radio has noticed
        // before the next frames are sent.
        control_frames(1);
        ap.from_uplink(longest.data(), longest.size());
        ASSERT_EQ(ask_router.size(), intercom_tx(link.data, ask_router.data(), ask_router.size(), 1000));
        EXPECT_TRUE(data_frames(1, 200).empty());
        // Still the one frame from before the loss: the last request did not reach the access
        // point.
        EXPECT_EQ(1u, seen.size());
        // The monitor holds a reference to `seen`, which ends with this body, while the access
        // point lives on through stop().
        ap.set_monitor({});
    });
}

TEST(CoprocessorWifi, TheAccessPointsStayInTheTableFileAcrossAttaches) {
    // Created outside both processes, so the folder outlasts them. The file is all that carries
    // the table from the first process to the second.
    sim_test::TempFolder folder("coprocessor_wifi");
    const std::string file = folder.path() + "/wifi.txt";
    in_fresh_process([&] {
        sim_coprocessor_wifi_set_table_file(file.c_str());
        EXPECT_TRUE(sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 55));
        EXPECT_TRUE(sim_coprocessor_wifi_ap_add("Cafe", SimWifiSecurityOpen, "", 70));
        EXPECT_TRUE(sim_coprocessor_wifi_ap_drop("Cafe"));
        EXPECT_FALSE(sim_coprocessor_wifi_ap_add("", SimWifiSecurityOpen, "", 0));
        // 33 characters is the longest name accepted, which leaves room for a terminator in the
        // 34-byte field. This one has 34.
        EXPECT_FALSE(sim_coprocessor_wifi_ap_add(std::string(34, 'x').c_str(), SimWifiSecurityOpen, "", 0));
        EXPECT_FALSE(sim_coprocessor_wifi_ap_add("Long", SimWifiSecurityWpa2, std::string(64, 'p').c_str(), 0));
        // A tab separates the fields of the table file, so a name containing one would split its
        // own line.
        EXPECT_FALSE(sim_coprocessor_wifi_ap_add("Tab\there", SimWifiSecurityOpen, "", 0));
        EXPECT_FALSE(sim_coprocessor_wifi_ap_add("Odd", SimWifiSecurityUnsupported, "", 0));
    });
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One line per network: name, security word, passphrase, strength, and 1 or 0 for in range. An
    // open network keeps its empty passphrase as two tabs in a row, and the five refused calls
    // leave no line.
    EXPECT_EQ("Office\twpa2\tsecret\t55\t1\nCafe\topen\t\t70\t0\n", text);
    in_fresh_process([&] {
        sim_coprocessor_wifi_set_table_file(file.c_str());
        // "Cafe" is counted although it was saved as out of range.
        EXPECT_EQ(2u, sim_coprocessor_wifi_ap_count());
        EXPECT_TRUE(sim_coprocessor_wifi_ap_remove("Office"));
    });
    std::ifstream again(file);
    std::string rest((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ("Cafe\topen\t\t70\t0\n", rest);
}

TEST(CoprocessorWifi, SecurityWords) {
    struct Case {
        const char* word;
        bool ok;
        uint8_t security;
    };
    const Case cases[] = {{"open", true, 0},
                          {"WPA2", true, 2},
                          {"wpa_wpa2_mixed", true, 4},
                          {"wpa3", true, 5},
                          {"wpa3_transition", true, 6},
                          {"unsupported", false, 0},
                          {"wpa2-psk", false, 0},
                          {"", false, 0}};
    for(const Case& c : cases) {
        // Starts as a value no row expects, so a parse that returned true without writing a result
        // would fail the comparison. After a refusal the value is not looked at.
        uint8_t security = 0xFF;
        EXPECT_EQ(c.ok, sim_coprocessor_wifi_security_parse(c.word, &security)) << c.word;
        if(c.ok) {
            EXPECT_EQ(c.security, security) << c.word;
        }
    }
}

} // namespace

namespace {

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while(at < line.size()) {
        size_t end = line.find(' ', at);
        if(end == std::string::npos) end = line.size();
        // Skips the empty piece between two neighbouring spaces, so extra spaces add no words.
        // "wifi ap" gives "wifi" from 0 to 4 and "ap" from 5 to 7; an empty line gives an empty
        // list.
        if(end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

TEST(CoprocessorWifi, TheWordsChangeTheAccessPointsAndTheRadio) {
    in_fresh_process([] {
        struct Case {
            const char* line;
            bool ok;
            const char* reply; // the start of the reply
        };
        // The lines act on one table in order. "Office" is dropped but not removed, so the second
        // list still starts with it, and "silent" has to come before the status that mentions it.
        // Removing without a name means the joined network, and none is joined here.
        const Case cases[] = {
            {"wifi ap list", true, "no access points"},
            {"wifi ap add Office wpa2 secret", true, "\"Office\" in range"},
            {"wifi ap add 100%free open", true, "\"100%free\" in range"},
            {"wifi ap add Locked wpa2", false, "wifi ap add NAME"},
            {"wifi ap add Odd wpa9 x", false, "wifi ap add NAME"},
            {"wifi ap add 0123456789012345678901234567890123 open", false, "a name of 1 to 33"},
            {"wifi ap drop Office", true, ""},
            {"wifi ap drop Nowhere", false, "no access point \"Nowhere\""},
            {"wifi ap remove", false, "no access point joined"},
            {"wifi ap list", true, "\"Office\" wpa2 -"},
            {"wifi silent", true, "the co-processor's Wi-Fi answers nothing"},
            {"wifi status", true, "not joined, silent"},
            {"wifi silent off", true, "the co-processor's Wi-Fi answers"},
            {"wifi silent maybe", false, "wifi ap add NAME"},
            {"wifi", false, "wifi ap add NAME"},
        };
        for(const Case& c : cases) {
            SCOPED_TRACE(c.line);
            std::string reply;
            EXPECT_EQ(c.ok, sim_coprocessor_wifi_word(words(c.line), reply));
            // Searching backwards from position 0 can match only at the start, so this checks how
            // the reply begins. An empty expected reply accepts any text.
            EXPECT_EQ(0u, reply.rfind(c.reply, 0)) << reply;
        }
        std::string list;
        sim_coprocessor_wifi_word(words("wifi ap list"), list);
        // "Office" was dropped, so its line ends with the out-of-range note. The next line has to
        // begin with the other network, its percent sign unchanged.
        EXPECT_NE(std::string::npos, list.find("(out of range)\n\"100%free\" open -")) << list;
        EXPECT_EQ(std::string::npos, list.find("secret")) << "no passphrase shown";
    });
}

} // namespace
