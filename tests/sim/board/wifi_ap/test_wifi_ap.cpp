// The access point's network on whole frames: the router's ARP, its DHCP server (leases, host names, refusals,
// broadcast or unicast answers), its DNS server from the name table, and what reaches the uplink.

#include <sim_dhcp_client.h>
#include <sim_ethernet.h>
#include <sim_wifi_ap.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using sim_ethernet::Ip;
using sim_ethernet::Mac;

// The first octet 0x02 marks a locally administered unicast address.
constexpr Mac kStation = {0x02, 0x57, 0x4C, 0x00, 0x00, 0x01};
// The ciaddr of a client that holds no address yet.
constexpr Ip kNone = {0, 0, 0, 0};

// An access point whose outputs are recorded by callbacks. These capture `this`, so a Lan must
// stay where it was built. exchange reads to_station right after send, so it relies on answers
// being delivered before from_station returns.
struct Lan {
    SimWifiAccessPoint ap;
    std::vector<Bytes> to_station, to_uplink, seen;
    std::vector<SimWifiAccessPoint::Lease> acknowledged;
    Lan() {
        ap.set_station_output([this](const uint8_t* f, size_t n) { to_station.emplace_back(f, f + n); });
        ap.set_uplink([this](const uint8_t* f, size_t n) { to_uplink.emplace_back(f, f + n); });
        ap.set_monitor([this](const uint8_t* f, size_t n) { seen.emplace_back(f, f + n); });
        ap.set_lease_handler([this](const SimWifiAccessPoint::Lease& l) { acknowledged.push_back(l); });
    }
    void send(const Bytes& frame) { ap.from_station(frame.data(), frame.size()); }
    // The one answer to `frame` (empty when none, or more than one).
    Bytes exchange(const Bytes& frame) {
        to_station.clear();
        send(frame);
        return to_station.size() == 1 ? to_station[0] : Bytes{};
    }
};

// Frames go to the router's MAC unless told otherwise, as a station sends whatever it wants
// routed; the mDNS case passes a multicast MAC instead.
Bytes udp(const Ip& from, uint16_t from_port, const Ip& to, uint16_t to_port, const Bytes& payload,
          const Mac& to_mac = SimWifiAccessPoint::kRouterMac) {
    return sim_ethernet::udp_frame({kStation, from, from_port}, {to_mac, to, to_port}, payload.data(), payload.size());
}

// A client's BOOTP message: type, flags, ciaddr and the options after the type.
Bytes dhcp_message(uint8_t type, const Mac& mac, bool broadcast, const Ip& ciaddr, const Bytes& options) {
    // The fixed BOOTP part is 236 bytes: request, Ethernet, 6-byte MAC, then the transaction id at
    // 4, the flags at 10, ciaddr at 12 and the client's MAC at 28.
    Bytes b(236, 0);
    b[0] = 1, b[1] = 1, b[2] = 6;
    b[4] = 0x12, b[5] = 0x34, b[6] = 0x56, b[7] = 0x78;
    b[10] = broadcast ? 0x80 : 0;
    std::copy(ciaddr.begin(), ciaddr.end(), b.begin() + 12);
    std::copy(mac.begin(), mac.end(), b.begin() + 28);
    // The magic cookie takes bytes 236 to 239, so the options start at 240, with option 53
    // (message type) first. The types used here are 1 discover, 3 request and 7 release.
    b.insert(b.end(), {0x63, 0x82, 0x53, 0x63, 53, 1, type});
    b.insert(b.end(), options.begin(), options.end());
    b.push_back(255);
    // The frame is broadcast even for a renewal or release; only the source address follows
    // ciaddr.
    return sim_ethernet::udp_frame({mac, ciaddr, 68}, {sim_ethernet::kBroadcastMac, sim_ethernet::kBroadcastIp, 67},
                                   b.data(), b.size());
}

// The defaults describe a missing or unusable answer: no DHCP message has type 0, so a test that
// expects a type fails on it.
struct Reply {
    uint8_t type = 0;
    Ip yiaddr{}, to{};
    Mac to_mac{};
    bool has_lease = false;
};

Reply dhcp_reply(const Bytes& frame) {
    Reply r;
    sim_ethernet::Udp d;
    if(!sim_ethernet::udp_parse(frame.data(), frame.size(), &d) || d.destination_port != 68 || d.payload_size < 240)
        return r;
    // Offset 16 is yiaddr, the address the server hands out.
    std::copy(d.payload + 16, d.payload + 20, r.yiaddr.begin());
    r.to = d.ip.destination;
    r.to_mac = d.ip.destination_mac;
    // Each option is a code, a length and that many bytes. The message type 53, 1, 2 at 240
    // therefore moves on to 243, and code 255 ends the list.
    for(size_t at = 240; at + 1 < d.payload_size && d.payload[at] != 255; at += 2 + d.payload[at + 1]) {
        if(d.payload[at] == 53) r.type = d.payload[at + 2];
        // Option 51 is the lease time; only its presence is noted.
        if(d.payload[at] == 51) r.has_lease = true;
    }
    return r;
}

TEST(WifiAccessPoint, LeasesAnAddressAMacAndKeepsItsHostName) {
    Lan lan;
    SimDhcpClient client(kStation);
    Bytes frame = client.discover();
    // Discover and request normally need two rounds, so three bound the loop. An empty next frame
    // also ends it, and the assertion after it tells success from failure.
    for(int i = 0; i < 3 && !client.bound(); i++) {
        Bytes answer = lan.exchange(frame);
        ASSERT_FALSE(answer.empty());
        frame = client.receive(answer.data(), answer.size());
        if(frame.empty()) break;
    }
    ASSERT_TRUE(client.bound());
    EXPECT_EQ((Ip{192, 168, 50, 100}), client.address());
    EXPECT_EQ((Ip{255, 255, 255, 0}), client.netmask());
    EXPECT_EQ(SimWifiAccessPoint::kRouter, client.server());
    EXPECT_EQ(3600u, client.lease_seconds());
    // Only the final acknowledgement may reach the lease handler; an offer reported as well would
    // make this two.
    ASSERT_EQ(1u, lan.acknowledged.size());

    // The client without the broadcast flag gets its answers at the offered address; its host name is kept.
    const Mac other = {0x02, 0, 0, 0, 0, 2};
    // Option 12 (host name) with its length, 15 characters.
    const Bytes name = {12, 15, 'K', 'e', 's', 't', 'r', 'i', 'n', '-', 'D', 'e', 's', 'k', '-', '4', '2'};
    Reply offer = dhcp_reply(lan.exchange(dhcp_message(1, other, false, kNone, name)));
    EXPECT_EQ(2, offer.type);
    // The first client still holds .100, so the next address is offered.
    EXPECT_EQ((Ip{192, 168, 50, 101}), offer.yiaddr);
    EXPECT_EQ(offer.yiaddr, offer.to);
    EXPECT_EQ(other, offer.to_mac);
    EXPECT_TRUE(offer.has_lease);
    Bytes request = name;
    // Option 50 names the wanted address and option 54 the server whose offer is accepted.
    request.insert(request.end(), {50, 4, 192, 168, 50, 101, 54, 4, 192, 168, 50, 1});
    Reply ack = dhcp_reply(lan.exchange(dhcp_message(3, other, false, kNone, request)));
    EXPECT_EQ(5, ack.type);
    EXPECT_EQ("Kestrin-Desk-42", lan.ap.leases().back().host_name);
    EXPECT_TRUE(lan.ap.leases().back().bound);

    // The same MAC asks again and gets the same address; another address is refused, by broadcast.
    EXPECT_EQ((Ip{192, 168, 50, 101}), dhcp_reply(lan.exchange(dhcp_message(1, other, false, kNone, {}))).yiaddr);
    // Asks for .150 while the lease says .101; type 6 is the refusal (NAK).
    Reply nak = dhcp_reply(lan.exchange(dhcp_message(3, other, false, kNone, {50, 4, 192, 168, 50, 150})));
    EXPECT_EQ(6, nak.type);
    EXPECT_EQ(sim_ethernet::kBroadcastIp, nak.to);
    // A renewal comes from the client's address and is answered there.
    Reply renewed = dhcp_reply(lan.exchange(dhcp_message(3, other, false, {192, 168, 50, 101}, {})));
    // The renewal carries no option 50: its address stands only in ciaddr, and the ACK goes to
    // that address.
    EXPECT_EQ(5, renewed.type);
    EXPECT_EQ((Ip{192, 168, 50, 101}), renewed.to);
    // A request meant for another server, and a release, get no answer.
    EXPECT_TRUE(lan.exchange(dhcp_message(3, other, false, kNone, {54, 4, 10, 0, 0, 1})).empty());
    EXPECT_TRUE(lan.exchange(dhcp_message(7, other, false, {192, 168, 50, 101}, {})).empty());
    // A release clears `bound` but keeps the entry in the list.
    EXPECT_FALSE(lan.ap.leases().back().bound);

    lan.ap.set_dhcp(false);
    EXPECT_TRUE(lan.exchange(dhcp_message(1, other, true, kNone, {})).empty()) << "a network without DHCP";
}

// Queries for the router's DNS server; the answer's rcode and addresses.
struct DnsAnswer {
    bool answered = false;
    uint16_t id = 0;
    uint8_t rcode = 0;
    std::vector<Ip> addresses;
};

// A header with the recursion-desired flag and one question, followed by the name as
// length-prefixed labels.
Bytes query(const std::string& name, uint16_t type, uint16_t id = 0x4242) {
    Bytes q = {uint8_t(id >> 8), uint8_t(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    size_t start = 0;
    // For "broker.test" the first pass writes 6 and "broker" and moves start to 7; the second
    // writes 4 and "test" and moves it to 12, past the size of 11.
    while(start <= name.size()) {
        size_t dot = name.find('.', start);
        if(dot == std::string::npos) dot = name.size();
        q.push_back(uint8_t(dot - start));
        q.insert(q.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    // The zero byte ends the name; the type and class 1 (Internet) follow.
    q.insert(q.end(), {0, uint8_t(type >> 8), uint8_t(type), 0, 1});
    return q;
}

DnsAnswer resolve(Lan& lan, const Bytes& payload) {
    DnsAnswer a;
    // No DHCP exchange comes first, so the DNS server has to answer a station that holds no lease.
    Bytes frame = lan.exchange(udp({192, 168, 50, 100}, 40000, SimWifiAccessPoint::kRouter, 53, payload));
    sim_ethernet::Udp d;
    if(frame.empty() || !sim_ethernet::udp_parse(frame.data(), frame.size(), &d) || d.destination_port != 40000)
        return a;
    const uint8_t* r = d.payload;
    // The top bit of the flags marks a response; 12 bytes is the size of a DNS header.
    a.answered = d.payload_size >= 12 && (r[2] & 0x80);
    a.id = uint16_t(r[0] << 8 | r[1]);
    a.rcode = r[3] & 0x0F;
    const size_t answers = size_t(r[6] << 8 | r[7]);
    // The answers follow the echoed question, each with a 2-byte name pointer.
    size_t at = 12;
    if(r[5] == 1) {
        while(at < d.payload_size && r[at] != 0) at += 1 + r[at];
        // Steps over the name's closing zero, the 2-byte type and the 2-byte class.
        at += 5;
    }
    // An address record takes 16 bytes: 2 for the name pointer, 2 type, 2 class, 4 TTL, 2 length,
    // then the 4 address bytes at offset 12.
    for(size_t i = 0; i < answers && at + 16 <= d.payload_size; i++) {
        a.addresses.push_back({r[at + 12], r[at + 13], r[at + 14], r[at + 15]});
        at += 16;
    }
    return a;
}

TEST(WifiAccessPoint, AnswersNamesFromItsTable) {
    Lan lan;
    // Only this name is added; broker.test and updates.test come with the access point's own
    // table. The mixed-case entry below shows that lookups ignore case.
    lan.ap.dns_add("printer.lan", {192, 168, 50, 7});
    struct Case {
        const char* name;
        uint16_t type;
        uint8_t rcode;
        std::vector<Ip> addresses;
    };
    const Ip host = SimWifiAccessPoint::kHost;
    const Case cases[] = {
        {"broker.test", 1, 0, {host}},
        {"UPDATES.Test", 1, 0, {host}},
        {"printer.lan", 1, 0, {{192, 168, 50, 7}}},
        {"broker.test", 28, 0, {}}, // AAAA: the name exists, no IPv6 address
        {"test", 1, 3, {}},
        {"example.com", 1, 3, {}},
        {"mqtt.example.test.com", 1, 3, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        DnsAnswer a = resolve(lan, query(c.name, c.type));
        ASSERT_TRUE(a.answered);
        EXPECT_EQ(0x4242, a.id);
        EXPECT_EQ(c.rcode, a.rcode);
        EXPECT_EQ(c.addresses, a.addresses);
    }
    // A compressed name in a question, and a question cut short, are refused; a header alone gets nothing.
    Bytes pointer = {0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xC0, 12, 0, 1, 0, 1};
    // The pointer 0xC0, 12 refers to offset 12, where it stands itself, so a parser that followed
    // it would never finish. Rcode 1 is a format error.
    EXPECT_EQ(1, resolve(lan, pointer).rcode);
    Bytes cut = query("broker.test", 1);
    // Removes the class and the low byte of the type.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(1, resolve(lan, cut).rcode);
    EXPECT_FALSE(resolve(lan, Bytes(8, 0)).answered);
    // Seven table cases and the two refused questions; the 8-byte message, shorter than a header,
    // is not counted.
    EXPECT_EQ(9u, lan.ap.dns_queries());
    lan.ap.dns_clear();
    // Clearing also removes the names the table started with, so the lookup now ends in rcode 3,
    // no such name.
    EXPECT_EQ(3, resolve(lan, query("broker.test", 1)).rcode);
}

TEST(WifiAccessPoint, PassesOnlyTheHostAddressToTheUplink) {
    Lan lan;
    const Ip station = {192, 168, 50, 100};
    struct Case {
        const char* what;
        Bytes frame;
        bool router_answers;
        bool uplink;
    };
    const Case cases[] = {
        {"ARP for the router", sim_ethernet::arp_ask(kStation, station, SimWifiAccessPoint::kRouter), true, false},
        {"ARP for the host", sim_ethernet::arp_ask(kStation, station, SimWifiAccessPoint::kHost), false, true},
        {"ARP for another station", sim_ethernet::arp_ask(kStation, station, {192, 168, 50, 9}), false, false},
        {"UDP to the host", udp(station, 5000, SimWifiAccessPoint::kHost, 1883, {1, 2, 3}), false, true},
        {"UDP to the internet", udp(station, 5000, {9, 9, 9, 9}, 53, {1, 2, 3}), false, false},
        {"mDNS", udp(station, 5353, {224, 0, 0, 251}, 5353, {1, 2, 3}, {0x01, 0, 0x5E, 0, 0, 0xFB}), false, false},
        {"a runt", Bytes(10, 0xFF), false, false},
    };
    // A running total: a frame that is neither answered nor passed on must raise the access
    // point's counter by exactly one. The cases end at four: the other station's ARP, the
    // internet, mDNS and the runt.
    uint32_t dropped = 0;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lan.to_station.clear();
        lan.to_uplink.clear();
        lan.send(c.frame);
        EXPECT_EQ(c.router_answers ? 1u : 0u, lan.to_station.size());
        EXPECT_EQ(c.uplink ? 1u : 0u, lan.to_uplink.size());
        if(!c.router_answers && !c.uplink) dropped++;
        EXPECT_EQ(dropped, lan.ap.dropped());
    }
    // Seven frames, the runt included. The router's own ARP answer is not among them, or there
    // would be eight.
    EXPECT_EQ(std::size(cases), lan.seen.size()) << "the monitor sees every frame";
    // The router's ARP answer names its own MAC.
    Bytes answer = lan.exchange(sim_ethernet::arp_ask(kStation, station, SimWifiAccessPoint::kRouter));
    // 14 bytes of Ethernet header and 28 of ARP; the sender's MAC lies 8 bytes into the ARP part,
    // at offset 22.
    ASSERT_EQ(42u, answer.size());
    EXPECT_TRUE(
        std::equal(SimWifiAccessPoint::kRouterMac.begin(), SimWifiAccessPoint::kRouterMac.end(), answer.begin() + 22));
    // Without an uplink the host's frames are dropped too.
    lan.ap.set_uplink({});
    lan.send(udp(station, 5000, SimWifiAccessPoint::kHost, 1883, {1}));
    // The same kind of frame was passed on in the table above, so the missing uplink alone
    // accounts for the fifth drop.
    EXPECT_EQ(dropped + 1, lan.ap.dropped());
}

} // namespace
