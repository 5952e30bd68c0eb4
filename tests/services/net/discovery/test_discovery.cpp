// Network discovery in virtual time, asked as dig asks (legacy unicast queries) over the USB cable and over the
// access point: the HTTP service's instance, SRV and TXT items, the host names from the device name on both
// interfaces, the announcements on Wi-Fi's way into Connected, and services registered before and after an
// interface came up.

#include <discovery.h>

#include <wifi_board.h>

#include <device_name.h>
#include <sim_coprocessor_wifi.h>
#include <sim_ethernet.h>
#include <sim_usb_host.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace wifi_test;
using Bytes = std::vector<uint8_t>;
using sim_ethernet::Ip;
using sim_ethernet::Mac;

constexpr Mac kComputerMac = {0x02, 0x48, 0x4F, 0x53, 0x54, 0x01};
constexpr Ip kComputer = {10, 0, 4, 21};
constexpr Ip kDeviceUsb = {10, 0, 4, 20};
constexpr Mac kHostMac = {0x02, 0x48, 0x4F, 0x53, 0x54, 0x02};
constexpr uint16_t kQueryPort = 40123;
constexpr uint16_t kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33;

Bytes query(const std::string& name, uint16_t type, uint16_t id) {
    Bytes q = {uint8_t(id >> 8), uint8_t(id), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for(size_t start = 0; start <= name.size();) {
        size_t dot = name.find('.', start);
        if(dot == std::string::npos) dot = name.size();
        q.push_back(uint8_t(dot - start));
        q.insert(q.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    q.insert(q.end(), {0, uint8_t(type >> 8), uint8_t(type), 0, 1});
    return q;
}

struct Record {
    std::string name;
    uint16_t type;
    std::string data; // a name for PTR and SRV (the target), dotted quad for A, the items joined by '|' for TXT
};

struct Answer {
    uint16_t id = 0;
    std::vector<Record> records; // answers and additional records
};

// A name at `at` with compression, into `out`; the offset after it in the record.
size_t read_name(const uint8_t* m, size_t n, size_t at, std::string& out) {
    size_t after = 0;
    for(int hops = 0; at < n && hops < 16;) {
        const uint8_t length = m[at];
        if(length == 0) return after ? after : at + 1;
        if((length & 0xC0) == 0xC0) {
            if(at + 1 >= n) break;
            if(!after) after = at + 2;
            at = size_t((length & 0x3F) << 8 | m[at + 1]);
            hops++;
            continue;
        }
        if(!out.empty()) out += '.';
        out.append(reinterpret_cast<const char*>(m + at + 1), std::min<size_t>(length, n - at - 1));
        at += 1 + length;
    }
    return n;
}

Answer parse(const uint8_t* m, size_t n) {
    Answer a;
    if(n < 12) return a;
    a.id = uint16_t(m[0] << 8 | m[1]);
    const size_t questions = size_t(m[4] << 8 | m[5]);
    const size_t records = size_t(m[6] << 8 | m[7]) + size_t(m[8] << 8 | m[9]) + size_t(m[10] << 8 | m[11]);
    size_t at = 12;
    for(size_t i = 0; i < questions && at < n; i++) {
        std::string ignored;
        at = read_name(m, n, at, ignored) + 4;
    }
    for(size_t i = 0; i < records && at + 10 <= n; i++) {
        Record r;
        at = read_name(m, n, at, r.name);
        if(at + 10 > n) break;
        r.type = uint16_t(m[at] << 8 | m[at + 1]);
        const size_t length = size_t(m[at + 8] << 8 | m[at + 9]);
        const size_t data = at + 10;
        if(data + length > n) break;
        if(r.type == kTypeA && length == 4) {
            r.data = std::to_string(m[data]) + "." + std::to_string(m[data + 1]) + "." + std::to_string(m[data + 2]) +
                     "." + std::to_string(m[data + 3]);
        } else if(r.type == kTypePtr) {
            read_name(m, n, data, r.data);
        } else if(r.type == kTypeSrv) {
            read_name(m, n, data + 6, r.data);
        } else if(r.type == kTypeTxt) {
            for(size_t t = data; t < data + length; t += 1 + m[t]) {
                if(!r.data.empty()) r.data += '|';
                r.data.append(reinterpret_cast<const char*>(m + t + 1), m[t]);
            }
        }
        a.records.push_back(r);
        at = data + length;
    }
    return a;
}

std::string data_of(const Answer& a, uint16_t type) {
    for(const Record& r : a.records) {
        if(r.type == type) return r.data;
    }
    return "";
}

// A querier on one network: sends a query as dig does and waits for the answer to its id.
class Querier {
  public:
    Querier(Ip self, Mac mac, Ip device, std::function<void(const Bytes&)> send)
        : self_(self), mac_(mac), device_(device), send_(std::move(send)) {}

    // Frames from the device: ARP for the querier's address is answered, DNS answers to its port kept.
    void receive(const uint8_t* f, size_t n) {
        Ip target;
        if(sim_ethernet::arp_request(f, n, &target) && target == self_) {
            send_(sim_ethernet::arp_reply(f, mac_, self_));
            return;
        }
        sim_ethernet::Udp d;
        if(!sim_ethernet::udp_parse(f, n, &d) || d.destination_port != kQueryPort) return;
        std::lock_guard lock(mutex_);
        answers_.push_back(parse(d.payload, d.payload_size));
    }

    // The answer to a query (id 0 in it: no answer within 2 s). The first one asks for the device's address
    // too, so that the device knows the querier's: lwIP drops a reply that waits for ARP, and dig would ask again.
    Answer ask(const std::string& name, uint16_t type) {
        if(id_ == kFirstId) send_(sim_ethernet::arp_ask(mac_, self_, device_));
        const uint16_t id = ++id_;
        const Bytes q = query(name, type, id);
        send_(sim_ethernet::udp_frame({mac_, self_, kQueryPort}, {sim_ethernet::kBroadcastMac, device_, 5353}, q.data(),
                                      q.size()));
        for(int waited = 0; waited < 2000; waited += 10) {
            teko_delay_ms(10);
            std::lock_guard lock(mutex_);
            for(const Answer& a : answers_) {
                if(a.id == id) return a;
            }
        }
        return {};
    }

  private:
    Ip self_;
    Mac mac_;
    Ip device_;
    std::function<void(const Bytes&)> send_;
    std::mutex mutex_;
    std::vector<Answer> answers_;
    static constexpr uint16_t kFirstId = 0x1000;
    uint16_t id_ = kFirstId;
};

class Discovery : public WifiBoard {
  protected:
    // The services of the boot, the discovery service started in the order of the start-up table, its record.
    void run(const std::function<void(Services&, ::Discovery*, Querier& usb)>& body) {
        boot(
            [&](Services& s) {
                start("DiscoverySrv", "discovery", discovery_srv, 2048);
                auto* discovery = static_cast<::Discovery*>(teko_record_open(RECORD_DISCOVERY));
                Querier usb(kComputer, kComputerMac, kDeviceUsb,
                            [&s](const Bytes& f) { s.usb->send_frame(f.data(), f.size()); });
                s.usb->set_frame_handler([&usb](const uint8_t* f, size_t n) { usb.receive(f, n); });
                for(int i = 0; i < 200 && !s.usb->network_connected(); i++) teko_delay_ms(10);
                ASSERT_TRUE(s.usb->network_connected());
                ASSERT_TRUE(wait_for_state(s.wifi, WifiStateDisconnected, 1000));
                body(s, discovery, usb);
                s.usb->set_frame_handler({});
            },
            [] { sim_coprocessor_wifi_ap_add("Office", SimWifiSecurityWpa2, "secret", 50); });
    }

    static void join(Wifi* wifi) {
        const WifiCredentials c = credentials("Office", "secret", WifiSecurityModeWpa2);
        const WifiIpConfig ip = dhcp();
        ASSERT_EQ(WifiStatusOk, wifi_connect(wifi, &c, &ip));
    }
};

size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for(size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

// Two TXT items, the third index refused.
bool two_items(uint32_t index, TekoString* out, void*) {
    if(index >= 2) return false;
    teko_string_set_str(out, index == 0 ? "path=/" : "name=Kestrin");
    return true;
}

const DiscoveryServiceInfo kHttp = {"kestrin-0280e14fafe1", "_http", two_items, DiscoveryTransportTypeTcp, 80};
const DiscoveryServiceInfo kLater = {"later", "_later", nullptr, DiscoveryTransportTypeUdp, 4242};

// The responder answers once it has probed its names (three probes 250 ms apart), again after each new service
// or name.
constexpr uint32_t kProbedMs = 1500;

TEST_F(Discovery, TheServiceAndTheHostAnswerOverUsbAndWifi) {
    run([](Services& s, ::Discovery* discovery, Querier& usb) {
        ASSERT_TRUE(discovery_add_service(discovery, &kHttp, nullptr));
        teko_delay_ms(kProbedMs);
        Answer ptr = usb.ask("_http._tcp.local", kTypePtr);
        EXPECT_EQ("kestrin-0280e14fafe1._http._tcp.local", data_of(ptr, kTypePtr));
        EXPECT_EQ("kestrin.local", data_of(ptr, kTypeSrv));
        EXPECT_EQ("path=/|name=Kestrin", data_of(ptr, kTypeTxt)) << "exactly the two items";
        EXPECT_EQ("10.0.4.20", data_of(usb.ask("kestrin.local", kTypeA), kTypeA));
        EXPECT_EQ("", data_of(usb.ask("other.local", kTypeA), kTypeA));

        // Over the access point, once Wi-Fi is connected; a service registered now is bound to both at once.
        SimWifiAccessPoint& ap = sim_coprocessor_wifi_access_point();
        Querier air(SimWifiAccessPoint::kHost, kHostMac, {192, 168, 50, 100},
                    [&ap](const Bytes& f) { ap.from_uplink(f.data(), f.size()); });
        ap.set_uplink([&air](const uint8_t* f, size_t n) { air.receive(f, n); });
        join(s.wifi);
        teko_delay_ms(kProbedMs);
        EXPECT_EQ("192.168.50.100", data_of(air.ask("kestrin.local", kTypeA), kTypeA));
        EXPECT_EQ("kestrin-0280e14fafe1._http._tcp.local", data_of(air.ask("_http._tcp.local", kTypePtr), kTypePtr));
        ASSERT_TRUE(discovery_add_service(discovery, &kLater, nullptr));
        teko_delay_ms(kProbedMs);
        EXPECT_EQ("later._later._udp.local", data_of(air.ask("_later._udp.local", kTypePtr), kTypePtr));
        EXPECT_EQ("later._later._udp.local", data_of(usb.ask("_later._udp.local", kTypePtr), kTypePtr));

        // A new device name renames both interfaces; the old host name is gone.
        auto* name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
        ASSERT_EQ(DeviceNameErrorNone, device_name_set(name, "Desk 42"));
        teko_record_close(RECORD_DEVICE_NAME);
        teko_delay_ms(kProbedMs);
        EXPECT_EQ("10.0.4.20", data_of(usb.ask("desk42.local", kTypeA), kTypeA));
        EXPECT_EQ("192.168.50.100", data_of(air.ask("desk42.local", kTypeA), kTypeA));
        EXPECT_EQ("", data_of(usb.ask("kestrin.local", kTypeA), kTypeA));
        ap.set_uplink({});
        EXPECT_NE(std::string::npos, s.log().find("Renamed netif 'WL' to 'desk42' & re-announced"));
        EXPECT_NE(std::string::npos, s.log().find("Renamed netif 'EX' to 'desk42' & re-announced"));
    });
}

TEST_F(Discovery, EachWayIntoConnectedAnnouncesOnce) {
    run([](Services& s, ::Discovery*, Querier&) {
        join(s.wifi);
        teko_delay_ms(100);
        EXPECT_EQ(1u, count_of(s.log(), "Announced to netif 'WL'"));
        EXPECT_EQ(1u, count_of(s.log(), "Added netif 'WL' with name 'kestrin'"));
        // A report while connected notifies the cell with the same state: no announcement.
        sim_coprocessor_wifi_ap_drop(nullptr);
        ASSERT_TRUE(wait_for_state(s.wifi, WifiStateReconnecting, 1000));
        sim_coprocessor_wifi_ap_restore(nullptr);
        ASSERT_TRUE(wait_for_state(s.wifi, WifiStateConnected, 5000));
        teko_delay_ms(100);
        EXPECT_EQ(2u, count_of(s.log(), "Announced to netif 'WL'"));
        EXPECT_EQ(1u, count_of(s.log(), "Added netif 'WL'")) << "an interface is added once";
    });
}

TEST(DiscoveryHostName, LettersAndDigitsInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Desk 42", "desk42"},     {"Kestrin", "kestrin"}, {"!!! ---", "kestrin"},
        {"Caf\xc3\xa9 9", "caf9"}, {"", "kestrin"},
    };
    for(const auto& [name, host] : cases) {
        sim_test::run([&] {
            TekoString* out = teko_string_alloc();
            discovery_device_name_to_hostname(name, out);
            EXPECT_STREQ(host, teko_string_get_cstr(out)) << name;
            teko_string_free(out);
        });
    }
}

} // namespace
