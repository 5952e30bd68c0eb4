// The USB network service with the TCP/IP stack and the simulated host computer: the descriptors a computer
// reads back, the DHCP lease over the NCM link, the interface's addresses and MAC rule, the settings and the
// state across unplug, replug, suspend and resume. Each case runs in a process of its own (as ctest runs
// them): the stack and the service are made once per process.

#include <gtest/gtest.h>

#include <sim_dhcp_client.h>
#include <sim_test.h>
#include <sim_usb_host.h>

#include "usb_network_i.h"

#include <network.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_version.h>
#include <usb_dcd.h>

#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The settings document the service finds in its file, or null for none.
const char* g_settings_document = nullptr;

} // namespace

// Supplies the settings loader that the service calls, reading from a string in place of a file.
// It stands between the two unnamed namespaces because the service needs a symbol with external
// linkage.
extern "C" void usb_network_settings_load(UsbNetworkSettings* settings) {
    // Defaults go in first, so a value that the document leaves out or that is refused keeps its
    // default.
    usb_network_settings_defaults(settings);
    if(g_settings_document == nullptr) return;
    // Malformed text gives a null tree, which cJSON_Delete accepts. The tree belongs to this
    // function and is released once loaded.
    cJSON* values = cJSON_Parse(g_settings_document);
    setting_provider_internal_load(values, &usb_network_settings_root, settings);
    cJSON_Delete(values);
}

namespace {

using Bytes = std::vector<uint8_t>;

// Two digits for each byte, high half first: 0xA1 becomes "A1", or "a1" when `upper` is false.
std::string hex(const uint8_t* bytes, size_t n, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    for(size_t i = 0; i < n; i++) s += digits[bytes[i] >> 4], s += digits[bytes[i] & 15];
    return s;
}

UsbNetworkState state_of(UsbNetwork* usb) {
    UsbNetworkState state;
    teko_state_get(usb_network_get_state(usb), &state);
    return state;
}

class UsbNetworkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
        teko_record_init();
        teko_hal_version_init();
    }

    // Boots the stack and the service, plugs the host in at `speed` and runs `body`.
    void run(std::function<void(SimUsbHost&, UsbNetwork*)> body, UsbSpeed speed = UsbSpeedHigh) {
        sim_test::run([&] {
            // Static, because the driver registered here stays in use by the service's thread
            // after this lambda has returned.
            static SimUsbLink link;
            usb_dcd_register(0, link.dcd());
            network_on_system_start();
            TekoThread* thread = teko_thread_alloc_service("USBSrv", 4096, usb_srv, nullptr);
            teko_thread_start(thread);
            auto* usb = static_cast<UsbNetwork*>(teko_record_open(RECORD_USB_NETWORK));
            // Nothing is plugged in yet, so the service must start in the down state.
            EXPECT_EQ(state_of(usb), UsbNetworkStateDown);
            auto host = std::make_unique<SimUsbHost>(link);
            host->attach(speed);
            // Lets the simulated time for enumeration pass. The error text is checked before the
            // flag, so a failure shows its cause first.
            sim_test::advance_ms(100);
            ASSERT_EQ(host->error(), "");
            ASSERT_TRUE(host->enumerated());
            body(*host, usb);
            // Runs after every body, also one that has already unplugged the host, so a second
            // unplug must do no harm.
            host->unplug();
            sim_test::advance_ms(10);
            teko_record_close(RECORD_USB_NETWORK);
        });
    }

    // One DHCP exchange from `mac`; the client is bound when the device answered both steps.
    static SimDhcpClient lease(SimUsbHost& host, const SimDhcpClient::Mac& mac) {
        // Shared with the frame handler, which holds its own reference, so the client lives as
        // long as the handler is installed.
        auto client = std::make_shared<SimDhcpClient>(mac);
        // Each frame from the device goes to the client, and whatever it answers is sent straight
        // back. The discover below therefore sets off the whole exchange.
        host.set_frame_handler([client, &host](const uint8_t* f, size_t n) {
            Bytes answer = client->receive(f, n);
            if(!answer.empty()) host.send_frame(answer.data(), answer.size());
        });
        Bytes discover = client->discover();
        EXPECT_TRUE(host.send_frame(discover.data(), discover.size()));
        sim_test::advance_ms(200);
        // Removes the handler before the client is copied out, so later frames cannot reach a
        // client nobody looks at.
        host.set_frame_handler(nullptr);
        return *client;
    }
};

// The 0x02 in the first byte marks a locally administered address. The two hosts differ in the
// last byte, which makes them separate clients to the DHCP server.
const SimDhcpClient::Mac kHostA = {0x02, 0x00, 0x00, 0x00, 0x00, 0xA1};
const SimDhcpClient::Mac kHostB = {0x02, 0x00, 0x00, 0x00, 0x00, 0xB2};

// Builds the expected configuration with its two variables: `type` is 2 for the current speed and
// 7 for the other speed, and `bulk` is the bulk endpoints' packet size, low byte first. 512
// becomes 0x00, 0x02 and 64 becomes 0x40, 0x00.
Bytes configuration(uint16_t bulk, uint8_t type) {
    Bytes c = {9,
               type,
               94,
               0,
               2,
               1,
               0,
               0x80,
               0xFA,
               8,
               11,
               0,
               2,
               2,
               0x0D,
               0,
               0,
               9,
               4,
               0,
               0,
               1,
               2,
               0x0D,
               0,
               4,
               5,
               0x24,
               0,
               0x10,
               1,
               5,
               0x24,
               6,
               0,
               1,
               13,
               0x24,
               0x0F,
               5,
               0,
               0,
               0,
               0,
               0xEA,
               0x05,
               0,
               0,
               0,
               6,
               0x24,
               0x1A,
               0,
               1,
               1,
               7,
               5,
               0x81,
               3,
               64,
               0,
               10,
               9,
               4,
               1,
               0,
               0,
               0x0A,
               0,
               1,
               0,
               9,
               4,
               1,
               1,
               2,
               0x0A,
               0,
               1,
               0,
               7,
               5,
               0x82,
               2,
               uint8_t(bulk),
               uint8_t(bulk >> 8),
               0,
               7,
               5,
               0x02,
               2,
               uint8_t(bulk),
               uint8_t(bulk >> 8),
               0};
    return c;
}

// Widens each character with a zero high byte, so "A" becomes 0x41, 0x00. This is right for ASCII
// text only. `terminated` adds a two-byte zero.
Bytes utf16(const std::string& s, bool terminated) {
    Bytes out;
    for(char c : s) out.push_back(uint8_t(c)), out.push_back(0);
    if(terminated) out.push_back(0), out.push_back(0);
    return out;
}

Bytes expected_ms_os_20() {
    Bytes d = {10, 0, 0, 0,   0,   0,   3,   6,   178, 0, 8, 0, 1, 0, 0, 0, 168, 0, 8, 0,   2, 0, 0, 0, 160, 0,  20,
               0,  3, 0, 'W', 'I', 'N', 'N', 'C', 'M', 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 132, 0, 4, 0, 7, 0,   42, 0};
    // The 20 characters take 40 bytes and the terminator 2, which is the length of 42 written just
    // before.
    Bytes name = utf16("DeviceInterfaceGUIDs", true);
    d.insert(d.end(), name.begin(), name.end());
    // The length of the value that follows: 38 characters take 76 bytes, the string's terminator 2
    // and the list's end 2. Changing the text means changing this and the enclosing lengths.
    d.insert(d.end(), {80, 0});
    Bytes value = utf16("{12345678-0D08-43FD-8B3E-127CA8AFFF9D}", true);
    value.push_back(0), value.push_back(0); // the list's own end
    d.insert(d.end(), value.begin(), value.end());
    return d;
}

TEST_F(UsbNetworkTest, DescriptorsReadBackByteForByteAtHighSpeed) {
    run([&](SimUsbHost& host, UsbNetwork*) {
        SimUsbDescriptors d = host.descriptors();
        EXPECT_EQ(d.device,
                  (Bytes{18, 1, 0x10, 0x02, 0xEF, 0x02, 0x01, 64, 0x09, 0x12, 0x53, 0x4B, 0x01, 0x01, 1, 2, 3, 1}));
        EXPECT_EQ(d.qualifier, (Bytes{10, 6, 0x10, 0x02, 0xEF, 0x02, 0x01, 64, 1, 0}));
        EXPECT_EQ(d.configuration, configuration(512, 2));
        // The other-speed copy must describe the packet size that the device would use at full
        // speed, so the pair is 512 and 64 here and the reverse in the full-speed test.
        EXPECT_EQ(d.other_speed, configuration(64, 7));
        Bytes bos = {5,    15,   64,   0,    3,    24,   16,   5,    0,    0x38, 0xB6, 0x08, 0x34, 0xA9, 0x09, 0xA0,
                     0x47, 0x8B, 0xFD, 0xA0, 0x76, 0x88, 0x15, 0xB6, 0x65, 0x00, 0x01, 1,    1,    28,   16,   5,
                     0,    0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C, 0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A,
                     0x9F, 0,    0,    3,    6,    178,  0,    2,    0,    7,    16,   2,    0,    0,    0,    0};
        EXPECT_EQ(d.bos, bos);
        EXPECT_EQ(d.ms_os_20, expected_ms_os_20());
        // The first byte is the length of the whole descriptor: 3 bytes of header and the 13
        // characters of the host name make 16.
        Bytes url = {uint8_t(3 + 13), 3, 0};
        for(char ch : std::string("kestrin.local")) url.push_back(uint8_t(ch));
        EXPECT_EQ(d.webusb_url, url);
        EXPECT_EQ(d.strings[0], (Bytes{4, 3, 0x09, 0x04}));
        EXPECT_EQ(sim_usb_string_text(d.strings[1]), "Velmora");
        EXPECT_EQ(sim_usb_string_text(d.strings[2]), "Kestrin USB Ethernet");
        // The serial number is the chip's 12-byte id as 24 lowercase digits, while string 5 is the
        // 6-byte MAC as 12 uppercase ones.
        EXPECT_EQ(sim_usb_string_text(d.strings[3]), hex(teko_hal_version_uid(), 12, false));
        EXPECT_EQ(sim_usb_string_text(d.strings[4]), "Network Interface");
        EXPECT_EQ(sim_usb_string_text(d.strings[5]), hex(teko_hal_version_get_usb_mac(), 6, true));

        bool stalled = false, done = false;
        // The high byte of 0x0306 asks for a string and the low byte for index 6, one past the
        // last string. A stall is how a device refuses a control request.
        host.control({0x80, 6, 0x0306, 0x0409, 255}, {}, [&](const SimUsbHost::ControlResult& r) {
            stalled = r.stalled;
            done = true;
        });
        sim_test::advance_ms(5);
        EXPECT_TRUE(done);
        EXPECT_TRUE(stalled) << "string 6";
    });
}

TEST_F(UsbNetworkTest, FullSpeedConfigurationHas64ByteBulkEndpoints) {
    run(
        [](SimUsbHost& host, UsbNetwork*) {
            SimUsbDescriptors d = host.descriptors();
            EXPECT_EQ(d.configuration, configuration(64, 2));
            EXPECT_EQ(d.other_speed, configuration(512, 7));
        },
        UsbSpeedFull);
}

// The pairs differ in one aspect at a time, such as the index, the vendor code or the direction,
// so a handler that checks only part of the setup packet fails.
TEST_F(UsbNetworkTest, VendorRequestsOutsideTheTwoKnownAreStalled) {
    struct Case {
        const char* what;
        UsbSetup setup;
        bool stalled;
    };
    const Case cases[] = {
        {"Microsoft OS 2.0 with another index", {0xC0, 2, 0, 6, 178}, true},
        {"unknown vendor code", {0xC0, 3, 0, 7, 64}, true},
        {"Microsoft OS 2.0 descriptor set", {0xC0, 2, 0, 7, 178}, false},
        {"WebUSB URL", {0xC0, 1, 1, 2, 255}, false},
        // Sent as writes, the two answers would take the host's data into the device's descriptors.
        {"WebUSB URL with host data", {0x40, 1, 1, 2, 16}, true},
        {"Microsoft OS 2.0 with host data", {0x40, 2, 0, 7, 16}, true},
    };
    run([&](SimUsbHost& host, UsbNetwork*) {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Starts as the opposite of what is expected, so a callback that never runs cannot
            // pass for the right answer.
            bool stalled = !c.stalled, done = false;
            // A read sends no data. A write must bring wLength bytes, so request type 0x40 with
            // length 16 sends 16 bytes of 0xFF, and 0xC0 sends none.
            std::vector<uint8_t> out(c.setup.bmRequestType & USB_REQ_DIR_IN ? 0 : c.setup.wLength, 0xFF);
            host.control(c.setup, out, [&](const SimUsbHost::ControlResult& r) {
                stalled = r.stalled;
                done = true;
            });
            sim_test::advance_ms(5);
            EXPECT_TRUE(done);
            EXPECT_EQ(stalled, c.stalled);
        }
    });
}

TEST_F(UsbNetworkTest, HostLeasesTheFirstPoolAddressAndAgainAfterReplug) {
    run([&](SimUsbHost& host, UsbNetwork* usb) {
        EXPECT_EQ(state_of(usb), UsbNetworkStateUp);
        SimDhcpClient a = lease(host, kHostA);
        ASSERT_TRUE(a.bound());
        EXPECT_EQ(a.address(), (std::array<uint8_t, 4>{10, 0, 4, 21}));
        EXPECT_EQ(a.server(), (std::array<uint8_t, 4>{10, 0, 4, 20}));
        EXPECT_EQ(a.netmask(), (std::array<uint8_t, 4>{255, 255, 255, 0}));
        EXPECT_EQ(a.lease_seconds(), 86400u);

        // The whole cycle is walked through, because the lease table is expected to reset only
        // across a real down and up of the link.
        host.unplug();
        sim_test::advance_ms(10);
        EXPECT_EQ(state_of(usb), UsbNetworkStateDown);
        host.attach(UsbSpeedHigh);
        sim_test::advance_ms(100);
        ASSERT_TRUE(host.enumerated());
        EXPECT_EQ(state_of(usb), UsbNetworkStateUp);
        // The lease table starts empty again: another computer gets the first address too.
        SimDhcpClient b = lease(host, kHostB);
        ASSERT_TRUE(b.bound());
        EXPECT_EQ(b.address(), (std::array<uint8_t, 4>{10, 0, 4, 21}));
    });
}

TEST_F(UsbNetworkTest, SuspendTakesTheInterfaceDownAndResumeBringsItBack) {
    run([&](SimUsbHost& host, UsbNetwork* usb) {
        host.suspend();
        sim_test::advance_ms(10);
        EXPECT_EQ(state_of(usb), UsbNetworkStateDown);
        // Interface fields belong to the stack, so they are read under its lock. Both the
        // administrative flag and the link flag must have dropped.
        LOCK_TCPIP_CORE();
        EXPECT_FALSE(netif_is_up(&usb->netif));
        EXPECT_FALSE(netif_is_link_up(&usb->netif));
        UNLOCK_TCPIP_CORE();
        host.resume();
        sim_test::advance_ms(10);
        EXPECT_EQ(state_of(usb), UsbNetworkStateUp);
        // A full lease shows that frames pass in both directions again, which the state alone
        // would not prove.
        EXPECT_TRUE(lease(host, kHostA).bound());
    });
}

TEST_F(UsbNetworkTest, InterfaceIsNamedWithTheDeviceMacAndMtu) {
    run([&](SimUsbHost& host, UsbNetwork* usb) {
        LOCK_TCPIP_CORE();
        struct netif* found = network_find_netif(NetworkNetifUsb);
        EXPECT_EQ(found, &usb->netif);
        EXPECT_EQ(network_find_netif(NetworkNetifWifi), nullptr);
        EXPECT_EQ(usb->netif.mtu, 1500);
        // Masking first requires all three bits of 0x2A and ignores the remaining flags.
        EXPECT_EQ(usb->netif.flags & 0x2A, 0x2A);
        // Copied while the lock is held, so the comparisons below can run without it.
        Bytes own(usb->netif.hwaddr, usb->netif.hwaddr + 6);
        UNLOCK_TCPIP_CORE();
        std::string told = sim_usb_string_text(host.descriptors().strings[5]);
        ASSERT_EQ(told.size(), 12u);
        Bytes host_mac;
        // Takes the text two digits at a time, so "A1" becomes 161 and twelve digits give six
        // bytes.
        for(size_t i = 0; i < 12; i += 2) host_mac.push_back(uint8_t(std::stoi(told.substr(i, 2), nullptr, 16)));
        for(int i = 0; i < 5; i++) EXPECT_EQ(own[i], host_mac[i]);
        // The two ends of the link need different addresses. They share the first five bytes and
        // differ only in the lowest bit of the last, as 0x10 and 0x11 do.
        EXPECT_EQ(own[5] ^ host_mac[5], 0x01);
    });
}

TEST_F(UsbNetworkTest, LinkOutputReachesTheHostOnlyWhileMounted) {
    run([&](SimUsbHost& host, UsbNetwork* usb) {
        auto output = [&] {
            LOCK_TCPIP_CORE();
            // lwIP keeps ETH_PAD_SIZE bytes in front of an Ethernet header, so the buffer is that
            // much longer than the 60-byte frame.
            struct pbuf* p = pbuf_alloc(PBUF_RAW, 60 + ETH_PAD_SIZE, PBUF_RAM);
            std::memset(p->payload, 0xEE, p->len);
            err_t err = usb->netif.linkoutput(&usb->netif, p);
            // The buffer stays the caller's whether or not the link accepted it, so it is freed on
            // both paths.
            pbuf_free(p);
            UNLOCK_TCPIP_CORE();
            // Time advances only after the lock is released, so the stack and the USB side can run
            // and deliver the frame.
            sim_test::advance_ms(5);
            return err;
        };
        std::vector<Bytes> received;
        host.set_frame_handler([&](const uint8_t* f, size_t n) { received.emplace_back(f, f + n); });
        EXPECT_EQ(output(), ERR_OK);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], Bytes(60, 0xEE)); // the link pad stays behind
        host.set_frame_handler(nullptr);
        host.unplug();
        sim_test::advance_ms(10);
        // Without a host the send must be refused with an error, not reported as sent.
        EXPECT_EQ(output(), ERR_IF);
    });
}

// iperf -P opens its streams together: the device's iperf server answers all of their connection requests at
// once, where a backlog of one dropped every request but the first until its peer repeated it (seconds later).
TEST_F(UsbNetworkTest, IperfServerAcceptsConnectionsOpenedTogether) {
    run([&](SimUsbHost&, UsbNetwork*) {
        constexpr int kStreams = 4;
        // Static, so that the connect callback can count in it without capturing: lwIP takes a
        // plain function pointer. It is reset below because a static outlives the test.
        static int connected;
        connected = 0;
        struct tcp_pcb* clients[kStreams];
        // The lock is held over all four connects, which keeps the stack's thread from handling
        // the first request before the last one is queued.
        LOCK_TCPIP_CORE();
        ip_addr_t loopback;
        IP_ADDR4(&loopback, 127, 0, 0, 1);
        for(struct tcp_pcb*& client : clients) {
            client = tcp_new();
            ASSERT_NE(client, nullptr);
            // Returns as soon as the request is queued. The callback runs later, when the
            // connection is established, so the count is meaningful only after time has passed.
            tcp_connect(client, &loopback, 5001, [](void*, struct tcp_pcb*, err_t err) -> err_t {
                if(err == ERR_OK) connected++;
                return ERR_OK;
            });
        }
        UNLOCK_TCPIP_CORE();
        sim_test::advance_ms(200); // well inside the first repeat of a dropped request
        EXPECT_EQ(connected, kStreams);
        LOCK_TCPIP_CORE();
        // Drops the connections without a closing handshake and frees their control blocks, so the
        // pointers must not be used afterwards.
        for(struct tcp_pcb* client : clients) tcp_abort(client);
        UNLOCK_TCPIP_CORE();
        sim_test::advance_ms(10);
    });
}

// A frame that arrives while every stack buffer is taken waits on the link instead of being dropped (a dropped
// segment halved its stream's rate, and parallel iperf streams ended far apart): the ARP request is answered
// once buffers are free again.
TEST_F(UsbNetworkTest, FrameArrivingWhileTheStackIsFullIsTakenOnceBuffersFree) {
    run([&](SimUsbHost& host, UsbNetwork* usb) {
        std::vector<Bytes> received;
        host.set_frame_handler([&](const uint8_t* f, size_t n) { received.emplace_back(f, f + n); });
        // Filled by allocating until the pool returns null, so no receive buffer is left for the
        // frame. Each entry must be freed again.
        std::vector<struct pbuf*> held;
        LOCK_TCPIP_CORE();
        while(struct pbuf* p = pbuf_alloc(PBUF_RAW, 64, PBUF_POOL)) held.push_back(p);
        const uint32_t device = ip4_addr_get_u32(netif_ip4_addr(&usb->netif));
        UNLOCK_TCPIP_CORE();
        Bytes request = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        request.insert(request.end(), kHostA.begin(), kHostA.end());
        request.insert(request.end(), {0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 1});
        request.insert(request.end(), kHostA.begin(), kHostA.end());
        // The sender claims 10.0.4.21. The six zeros are the hardware address being asked for, and
        // the loop below adds the device's own address as the target.
        request.insert(request.end(), {10, 0, 4, 21, 0, 0, 0, 0, 0, 0});
        for(int shift = 0; shift < 32; shift += 8) request.push_back(uint8_t(device >> shift));
        // The request is 42 bytes long and is padded to 60, the smallest Ethernet frame without
        // its checksum.
        request.resize(60, 0);
        ASSERT_TRUE(host.send_frame(request.data(), request.size()));
        sim_test::advance_ms(20);
        // The link has accepted the frame, yet no answer may appear while the pool is empty.
        EXPECT_TRUE(received.empty());
        LOCK_TCPIP_CORE();
        // The request is not sent again, so the reply expected next can come only from the frame
        // that waited.
        for(struct pbuf* p : held) pbuf_free(p);
        UNLOCK_TCPIP_CORE();
        sim_test::advance_ms(20);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(Bytes(received[0].begin(), received[0].begin() + 6), Bytes(kHostA.begin(), kHostA.end()));
        // Byte 21 is the low byte of the ARP operation: 14 bytes of Ethernet header and 7 bytes
        // into the ARP part. A request carries 1 there and a reply 2.
        EXPECT_EQ(received[0][21], 2) << "an ARP reply";
        host.set_frame_handler(nullptr);
    });
}

// `server` is the address the device must take from the document, and `offered` the first lease,
// one above it.
struct SettingsCase {
    const char* name;
    const char* document;
    std::array<uint8_t, 4> server;
    std::array<uint8_t, 4> offered;
};

class UsbNetworkSettingsTest : public UsbNetworkTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(UsbNetworkSettingsTest, AddressComesFromTheSettingsOrItsDefault) {
    // Must be set before run(), because the service loads its settings when it starts.
    g_settings_document = GetParam().document;
    run([&](SimUsbHost& host, UsbNetwork*) {
        SimDhcpClient a = lease(host, kHostA);
        ASSERT_TRUE(a.bound());
        EXPECT_EQ(a.server(), GetParam().server);
        EXPECT_EQ(a.address(), GetParam().offered);
    });
    g_settings_document = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, UsbNetworkSettingsTest,
    ::testing::Values(
        SettingsCase{"Configured",
                     R"({"ip_config":{"address":"192.168.7.1","netmask":"255.255.255.0","gateway":"0.0.0.0"}})",
                     {192, 168, 7, 1},
                     {192, 168, 7, 2}},
        SettingsCase{"NumberAbove255",
                     R"({"ip_config":{"address":"10.0.4.300","netmask":"255.255.255.0","gateway":"0.0.0.0"}})",
                     {10, 0, 4, 20},
                     {10, 0, 4, 21}},
        SettingsCase{"ThreeNumbers",
                     R"({"ip_config":{"address":"10.0.4","netmask":"255.255.255.0","gateway":"0.0.0.0"}})",
                     {10, 0, 4, 20},
                     {10, 0, 4, 21}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

} // namespace
