// The Wi-Fi service against the co-processor model and the access point's network, in virtual time: the join
// with DHCP or a static address, the failures the peer reports and the ones it does not (no answer, no DHCP),
// scans, losing and regaining the network, the saved network across a reboot, spoiled frames from the peer, the
// host name and the shutdown.

#include <wifi_board.h>
#include "wifi_i.h"

#include <device_name.h>
#include <mongoose_glue.h>
#include <power.h>
#include <sim_coprocessor.h>
#include <sim_coprocessor_wifi.h>

#include <core/kernel.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wifi_test;

// Each test hands boot a body and, as a rule, a preparation that sets up the access points in the
// co-processor model. The body usually waits until the service reports Disconnected, since a
// request sent earlier could be refused for the state alone, and then calls the blocking wifi_*
// functions. Results are compared from several sides: the returned status, the service's own info,
// the requests and leases the model counted, and the log. The settings file stays in place between
// the boots of one test, so it can be checked after the board has stopped or be used by the next
// start.
class WifiService : public WifiBoard {};

// The network most tests join. The 52 is the signal's strength without its sign: after a join it
// is reported as -52.
void office() {
    sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 52);
}

// Counts every occurrence, overlapping ones too, as the search goes on one character after each
// hit: "aa" is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for(size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

TEST_F(WifiService, StartsDisconnectedAndJoinsWithDhcp) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            // The state can be visible before the log line about the missing network is written.
            teko_delay_ms(50);
            EXPECT_NE(std::string::npos, s.log().find("No SSID specified"));
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = dhcp();
            // The call returns only when the join is decided and the address is there, so the info
            // can be read right after it.
            ASSERT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
            const WifiInfo i = info(s.wifi);
            EXPECT_EQ(WifiStateConnected, i.state);
            EXPECT_STREQ("Office", i.ssid);
            EXPECT_EQ(WifiSecurityModeWpa2, i.security_mode);
            EXPECT_EQ(WifiIpManagementDynamic, i.ip_config.mgmt);
            EXPECT_EQ((WifiIpv4{{192, 168, 50, 100}}).bytes[3], i.ip_config.ip4.address.bytes[3]);
            EXPECT_EQ(1, i.ip_config.ip4.gateway.bytes[3]);
            EXPECT_EQ(1, i.ip_config.ip4.dns.bytes[3]) << "the router's DNS server";
            // The name lookups of the event managers follow it.
            auto* dns = static_cast<MongooseDns*>(teko_record_open(RECORD_MONGOOSE_DNS));
            // The four bytes are copied as they lie in memory, without swapping, because the
            // resolver's address is compared in that same network byte order.
            uint32_t router;
            std::memcpy(&router, i.ip_config.ip4.dns.bytes, sizeof(router));
            EXPECT_EQ(router, mongoose_dns_address(dns));
            teko_record_close(RECORD_MONGOOSE_DNS);
            // The signal, the channel and the BSSID come with a report of the peer that follows
            // the answer to the join; the info taken before may not have them yet.
            teko_delay_ms(50);
            const WifiInfo reported = info(s.wifi);
            EXPECT_EQ(-52, reported.rssi) << "from the report after the join";
            EXPECT_NE(0, reported.channel);
            EXPECT_EQ(0x02, reported.bssid[0]);
            const std::vector<SimWifiAccessPoint::Lease> leases = sim_coprocessor_wifi_access_point().leases();
            ASSERT_EQ(1u, leases.size());
            EXPECT_EQ("Kestrin", leases[0].host_name);
            const std::string log = s.log();
            EXPECT_NE(std::string::npos, log.find("Connecting to \"Office\""));
            EXPECT_NE(std::string::npos,
                      log.find("Connection success\r\n\tSSID:\t\tOffice\r\n\tIPv4 address:\t192.168.50.100"));
            EXPECT_EQ(std::string::npos, log.find("secret")) << "the passphrase is never logged";
            // Connected, the admission refuses what only a disconnected radio may do, without a frame.
            const uint32_t scans = sim_coprocessor_wifi_requests(SimWifiRequestScan);
            WifiScanResult results[4];
            uint8_t count = 9;
            EXPECT_EQ(WifiStatusScanNotPossible, wifi_scan(s.wifi, results, &count, 4));
            EXPECT_EQ(scans, sim_coprocessor_wifi_requests(SimWifiRequestScan));
            EXPECT_EQ(WifiStatusAlreadyConnected, wifi_connect(s.wifi, &c, &ip));
            // The saved network can't be forgotten while it is in use; the caller has to
            // disconnect first.
            EXPECT_EQ(WifiStatusError, wifi_forget(s.wifi));
        },
        office);
    // Read after the boot has ended. The file has a tab after each colon, so the searched texts
    // need it too.
    const std::string file = settings_file();
    EXPECT_NE(std::string::npos, file.find("\"ssid\":\t\"Office\""));
    EXPECT_NE(std::string::npos, file.find("\"passphrase\":\t\"secret\"")) << "kept to rejoin at the next start";
    EXPECT_NE(std::string::npos, file.find("\"management\":\t\"dhcp\"")) << "what was asked for, not the lease";
    EXPECT_NE(std::string::npos, file.find("\"address\":\t\"0.0.0.0\""));
}

TEST_F(WifiService, ThePeersRefusalsLeaveItDisconnectedAndTheFileAsItWas) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            struct Case {
                const char* ssid;
                const char* passphrase;
                WifiStatus status;
            };
            // Both requests reach the peer, which refuses each for its own reason: the first names
            // a network that exists but has another passphrase, the second one that isn't there.
            const Case cases[] = {
                {"Office", "wrong", WifiStatusAuthenticationFailed},
                {"Nowhere", "secret", WifiStatusAccessPointNotFound},
            };
            const WifiIpConfig ip = dhcp();
            for(const Case& c : cases) {
                const WifiCredentials cr = credentials(c.ssid, c.passphrase, WifiSecurityModeWpa2);
                EXPECT_EQ(c.status, wifi_connect(s.wifi, &cr, &ip)) << c.ssid;
                EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
            }
            // With nothing to leave, this gives a status of its own instead of Ok.
            EXPECT_EQ(WifiStatusAlreadyDisconnected, wifi_disconnect(s.wifi));
            EXPECT_NE(std::string::npos, s.log().find("Request type: 2 failed with status: 7"));
        },
        office);
    // Credentials are saved only after a join that worked, so neither attempt may leave a trace in
    // the file.
    EXPECT_EQ(std::string::npos, settings_file().find("Office"));
}

TEST_F(WifiService, ScansGiveAtMostWhatTheCallerTakes) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            WifiScanResult results[20];
            uint8_t count = 0;
            ASSERT_EQ(WifiStatusOk, wifi_scan(s.wifi, results, &count, 20));
            // 25 networks are in reach and the caller has room for 20, so the list is cut at its
            // weak end and the array isn't overrun.
            EXPECT_EQ(20, count);
            EXPECT_STREQ("Net00", results[0].ssid) << "strongest first";
            EXPECT_EQ(30, results[0].rssi);
            // The count still holds 20 from the scan before and must be overwritten with the
            // number of entries filled this time.
            ASSERT_EQ(WifiStatusOk, wifi_scan(s.wifi, results, &count, 3));
            EXPECT_EQ(3, count);
        },
        [] {
            // Strengths run from 30 for Net00 to 54 for Net24. They are sizes of negative levels,
            // so the smallest number is the strongest signal and Net00 has to come first.
            for(int i = 0; i < 25; i++) {
                char name[8];
                std::snprintf(name, sizeof(name), "Net%02d", i);
                sim_coprocessor_wifi_ap_add(name, SimWifiSecurityOpen, "", uint8_t(30 + i));
            }
        });
}

TEST_F(WifiService, LosesTheNetworkRegainsItAndGivesItUp) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = dhcp();
            ASSERT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
            // A dropped network can be restored later, so this tests the way back; the removal
            // further down tests the way out, where the service ends up Disconnected.
            sim_coprocessor_wifi_ap_drop(nullptr);
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateReconnecting, 1000));
            EXPECT_NE(std::string::npos, s.log().find("Disconnected from \"Office\", trying to reconnect"));
            WifiScanResult result;
            uint8_t count = 0;
            // The refusal is not limited to a joined radio: while the peer tries to get back, a
            // scan isn't admitted either.
            EXPECT_EQ(WifiStatusScanNotPossible, wifi_scan(s.wifi, &result, &count, 1));
            sim_coprocessor_wifi_ap_restore(nullptr);
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateConnected, 5000));
            EXPECT_NE(std::string::npos, s.log().find("Reconnected to \"Office\""));
            EXPECT_EQ(100, info(s.wifi).ip_config.ip4.address.bytes[3]) << "DHCP again, the same lease";
            // One from the first join and one from the return, which shows that the address was
            // set up anew and not just kept.
            EXPECT_EQ(2u, count_of(s.log(), "Connection success"));
            sim_coprocessor_wifi_ap_remove(nullptr);
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateReconnecting, 1000));
            // Passing through Reconnecting is asserted first, so that a service that gave up at
            // once would not pass.
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 5000));
            // The name must go with the network, or the info would show an SSID that the device no
            // longer tries to reach.
            EXPECT_STREQ("", info(s.wifi).ssid);
        },
        office);
}

TEST_F(WifiService, TheSavedNetworkIsJoinedAtTheNextStartUntilForgotten) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = dhcp();
            ASSERT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
        },
        office);
    // This body makes no call to connect: the join has to come from the settings file the boot
    // before left behind.
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateConnected, 5000));
            EXPECT_STREQ("Office", info(s.wifi).ssid);
            EXPECT_EQ(std::string::npos, s.log().find("No SSID specified"));
            // The order matters, as forgetting is refused while connected.
            ASSERT_EQ(WifiStatusOk, wifi_disconnect(s.wifi));
            EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
            ASSERT_EQ(WifiStatusOk, wifi_forget(s.wifi));
            EXPECT_NE(std::string::npos, s.log().find("Forgetting saved network"));
        },
        office);
    EXPECT_EQ(std::string::npos, settings_file().find("Office"));
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            // Gives a join that shouldn't happen the time to send its request; without it the
            // count of 0 would prove little.
            teko_delay_ms(100);
            EXPECT_NE(std::string::npos, s.log().find("No SSID specified"));
            // The model's counts belong to this boot alone, so the joins of the two boots before
            // don't show in them.
            EXPECT_EQ(0u, sim_coprocessor_wifi_requests(SimWifiRequestConnect));
        },
        office);
}

TEST_F(WifiService, AStaticAddressIsUpAtOnce) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = static_ip("192.168.50.7", "255.255.255.0", "192.168.50.1");
            const uint32_t before = teko_get_tick();
            ASSERT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
            // Nothing has to be negotiated for the address, so the join takes only as long as the
            // peer's answer.
            EXPECT_LT(teko_get_tick() - before, 1000u);
            const WifiInfo i = info(s.wifi);
            EXPECT_EQ(WifiIpManagementStatic, i.ip_config.mgmt);
            EXPECT_EQ(7, i.ip_config.ip4.address.bytes[3]);
            EXPECT_EQ(0, i.ip_config.ip4.dns.bytes[0]) << "no DNS server is set";
            EXPECT_EQ(std::string::npos, s.log().find("Waiting for IP configuration"));
            // No lease at the access point means that the DHCP client didn't ask for one beside
            // the static address.
            EXPECT_TRUE(sim_coprocessor_wifi_access_point().leases().empty());
        },
        office);
    // A static address is part of what was asked for and is saved, whereas a join with DHCP saves
    // zeros.
    EXPECT_NE(std::string::npos, settings_file().find("\"address\":\t\"192.168.50.7\""));
}

TEST_F(WifiService, WithoutDhcpTheJoinFailsAfterItsWaitAndLeavesAgain) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = dhcp();
            const uint32_t before = teko_get_tick();
            EXPECT_EQ(WifiStatusConfigurationFailed, wifi_connect(s.wifi, &c, &ip));
            // Only the lower bound matters here: the service must give a slow DHCP server its full
            // 30 s. In virtual time this doesn't hold up the test.
            EXPECT_GE(teko_get_tick() - before, 30000u);
            EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
            // The radio had already joined when the address failed to come. Without this request
            // the peer would stay on the network while the service calls itself Disconnected.
            EXPECT_EQ(1u, sim_coprocessor_wifi_requests(SimWifiRequestDisconnect)) << "the peer was told to leave";
            EXPECT_EQ(SimWifiLinkIdle, sim_coprocessor_wifi_link());
            EXPECT_NE(std::string::npos, s.log().find("Failed to receive IP configuration"));
        },
        [] {
            // The access point itself works and accepts the passphrase; only its DHCP server is
            // off, so the failure comes after the join and not from it.
            office();
            sim_coprocessor_wifi_access_point().set_dhcp(false);
        });
    // The passphrase was right, but a join without an address counts as failed and isn't saved.
    EXPECT_EQ(std::string::npos, settings_file().find("Office"));
}

TEST_F(WifiService, APeerThatDoesNotAnswerEndsTheRequestWithAnError) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            // Silenced after the start, so that the request under test is the one that meets the
            // silence.
            sim_coprocessor_wifi_set_silent(true);
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = dhcp();
            const uint32_t before = teko_get_tick();
            EXPECT_EQ(WifiStatusError, wifi_connect(s.wifi, &c, &ip));
            const uint32_t waited = teko_get_tick() - before;
            // Both bounds count: an earlier end would cut off a slow peer, a later one would hold
            // the caller beyond the 15 s wait.
            EXPECT_GE(waited, 15000u);
            EXPECT_LT(waited, 16000u);
            EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
            EXPECT_NE(std::string::npos, s.log().find("Request type: 2 got no answer"));
            // The next caller is served again.
            sim_coprocessor_wifi_set_silent(false);
            // The request that timed out must not stay marked as in progress, or this one could
            // not go out.
            EXPECT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
        },
        office);
}

TEST_F(WifiService, SpoiledFramesAreDroppedOrReadAsErrors) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            WifiScanResult results[28];
            uint8_t count = 0;
            struct Case {
                SimWifiFault fault;
                WifiStatus status;
                const char* logged;
            };
            // A fault in the status, type or length makes the scan fail. A fault inside the list
            // is repaired and the scan still succeeds: a count of 200 is cut to 28, and a name
            // without an end is given one. The doubled answer is good the first time and
            // unsolicited the second.
            const Case cases[] = {
                {SimWifiFaultStatus9, WifiStatusError, "status out of range"},
                {SimWifiFaultStatus200, WifiStatusError, "status out of range"},
                {SimWifiFaultCount200, WifiStatusOk, "scan count above 28"},
                {SimWifiFaultSsidWithoutNul, WifiStatusOk, "without terminator"},
                {SimWifiFaultShortAnswer, WifiStatusError, "Dropped response: 1015 bytes"},
                {SimWifiFaultWrongType, WifiStatusError, "for another request"},
                {SimWifiFaultTwice, WifiStatusOk, "unsolicited"},
            };
            for(const Case& c : cases) {
                SCOPED_TRACE(int(c.fault));
                sim_coprocessor_wifi_inject(c.fault);
                EXPECT_EQ(c.status, wifi_scan(s.wifi, results, &count, 28));
                // The second copy of a doubled answer arrives after the scan has already returned,
                // so its log line needs a moment.
                teko_delay_ms(50);
                EXPECT_NE(std::string::npos, s.log().find(c.logged));
                if(c.fault == SimWifiFaultCount200) {
                    // The array has 28 entries, so a count passed on as 200 would lead the caller
                    // far beyond its end.
                    EXPECT_EQ(28, count);
                }
                if(c.fault == SimWifiFaultSsidWithoutNul) {
                    // The terminator was put at index 33, so 33 characters are left and strlen
                    // stays within the field.
                    EXPECT_EQ(33u, std::strlen(results[0].ssid));
                }
                EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
            }
            // No request is in progress now, so neither frame has anyone waiting for it and both
            // must leave the state as it is.
            sim_coprocessor_wifi_inject(SimWifiFaultUnsolicited);
            sim_coprocessor_wifi_inject(SimWifiFaultShortReport);
            teko_delay_ms(100);
            EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
            EXPECT_EQ(WifiStatusOk, wifi_scan(s.wifi, results, &count, 28)) << "and it serves on";
        },
        office);
}

TEST_F(WifiService, ALinkErrorDuringAScanFailsItAndLeavesTheStateUnknown) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            WifiScanResult results[4];
            uint8_t count = 0;
            // The scan blocks this thread until it ends, so the fault has to come from another
            // one, started before the call.
            sim_test::spawn("Breaker", 17, [] {
                teko_delay_ms(200); // while the co-processor scans
                sim_coprocessor_inject(SimCoprocessorFaultBadCrc);
            });
            EXPECT_EQ(WifiStatusError, wifi_scan(s.wifi, results, &count, 4));
            // After an error of the link the service can't tell what the radio is doing; it
            // reports Unknown and not Disconnected, and admits no further scan.
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateUnknown, 1000));
            EXPECT_NE(std::string::npos, s.log().find("Deinitializing due to error"));
            EXPECT_EQ(WifiStatusScanNotPossible, wifi_scan(s.wifi, results, &count, 4));
        },
        office);
}

TEST_F(WifiService, TheDeviceNameBecomesTheDhcpHostName) {
    boot(
        [](Services& s) {
            ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
            const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
            const WifiIpConfig ip = dhcp();
            ASSERT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
            // The name is changed while the lease is held: the new host name has to reach the
            // router without a new join.
            auto* name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
            ASSERT_EQ(DeviceNameErrorNone, device_name_set(name, "Desk 42"));
            teko_record_close(RECORD_DEVICE_NAME);
            teko_delay_ms(500); // the client renews with the new name
            const std::vector<SimWifiAccessPoint::Lease> leases = sim_coprocessor_wifi_access_point().leases();
            // Still one lease, so the renewal updated the entry and didn't add a second client.
            ASSERT_EQ(1u, leases.size());
            // A host name can't contain a space, so the one in "Desk 42" becomes a hyphen, and the
            // name is appended to the default one.
            EXPECT_EQ("Kestrin-Desk-42", leases[0].host_name);
            EXPECT_EQ(WifiStateConnected, info(s.wifi).state);
        },
        office);
}

// After the shutdown the storage service takes no further request: each boot ends with it.
TEST_F(WifiService, TheShutdownLeavesTheNetworkWithoutHoldingThePowerThreadLong) {
    // The order of the two rounds matters: the answering one comes first and saves the network
    // that the silent one needs.
    for(const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "a silent co-processor" : "an answering one");
        boot(
            [silent](Services& s) {
                if(!silent) {
                    ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
                    const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
                    const WifiIpConfig ip = dhcp();
                    ASSERT_EQ(WifiStatusOk, wifi_connect(s.wifi, &c, &ip));
                }
                // The second boot joins the saved network by itself.
                ASSERT_TRUE(wait_for_state(s.wifi, WifiStateConnected, 5000));
                // Set only after the join, which needs the peer's answers in both rounds.
                sim_coprocessor_wifi_set_silent(silent);
                // The time the publishing call takes is the time the service holds up the thread
                // that announces the shutdown.
                const uint32_t before = teko_get_tick();
                board_test::power_publish(PowerEventShutdown);
                if(silent) {
                    // 100 ms above the limit are left for scheduling. The peer's state isn't
                    // checked in this round, since it doesn't answer the request to leave.
                    EXPECT_LE(teko_get_tick() - before, 4100u) << "held at most 4 s";
                    EXPECT_NE(std::string::npos, s.log().find("Request timed out"));
                } else {
                    EXPECT_EQ(WifiStateDisconnected, info(s.wifi).state);
                    EXPECT_EQ(SimWifiLinkIdle, sim_coprocessor_wifi_link());
                }
            },
            office);
        // Leaving at a shutdown differs from forgetting: the entry must survive, as the next start
        // joins from it.
        EXPECT_NE(std::string::npos, settings_file().find("Office")) << "the shutdown keeps the saved network";
    }
}

} // namespace
