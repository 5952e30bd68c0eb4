/*
 * Plays the router of a small simulated wireless network: from_station takes each Ethernet frame
 * of the device and answers it (ARP, DHCP, DNS), hands it to the uplink or counts it as dropped.
 * dhcp() and dns() check the request and append whole reply frames to a list, which from_station
 * sends once it has let go of mutex_. That one mutex guards the callbacks, names, leases and
 * counters; dhcp(), dns() and resolve() run with it held, so they must not call the public methods
 * that lock it.
 */
#include "sim_wifi_ap.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

using sim_ethernet::Ip;
using sim_ethernet::Mac;

constexpr uint16_t kDhcpServerPort = 67;
constexpr uint16_t kDhcpClientPort = 68;
constexpr uint16_t kDnsPort = 53;
constexpr size_t kBootpSize = 236;
constexpr uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};

enum DhcpType : uint8_t {
    DhcpDiscover = 1,
    DhcpOffer = 2,
    DhcpRequest = 3,
    DhcpDecline = 4,
    DhcpAck = 5,
    DhcpNak = 6,
    DhcpRelease = 7,
    DhcpInform = 8,
};

constexpr uint16_t kDnsTypeA = 1;
constexpr uint16_t kDnsClassIn = 1;
constexpr uint8_t kRcodeFormErr = 1;
constexpr uint8_t kRcodeNxDomain = 3;
constexpr uint32_t kDnsTtl = 60;

void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for(int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

uint16_t get16(const uint8_t* at) {
    return uint16_t(at[0] << 8 | at[1]);
}

bool is_zero(const Ip& ip) {
    return ip == Ip{};
}

// The options of a BOOTP message after its cookie: type, requested address, server id and host name.
struct DhcpOptions {
    uint8_t type = 0;
    Ip requested{};
    bool has_requested = false;
    Ip server{};
    bool has_server = false;
    std::string host_name;
};

// Walks the code, length, value triples up to the end mark 255 or the end of the data. Options of
// no interest or of an unexpected length are stepped over, and a repeated one overwrites the
// earlier value. The bytes 53, 1, 3 set type to 3 (REQUEST) and move i on by 3.
bool parse_options(const uint8_t* at, size_t size, DhcpOptions* options) {
    for(size_t i = 0; i < size && at[i] != 255;) {
        if(at[i] == 0) {
            i++;
            continue;
        }
        // The first test has to stay first: it makes sure that the length byte exists before the
        // second one reads it. A value that runs past the end makes the whole message invalid.
        if(i + 2 > size || i + 2 + at[i + 1] > size) return false;
        const uint8_t code = at[i], length = at[i + 1];
        const uint8_t* value = at + i + 2;
        if(code == 53 && length == 1) options->type = value[0];
        if(code == 50 && length == 4) {
            std::copy(value, value + 4, options->requested.begin());
            options->has_requested = true;
        }
        if(code == 54 && length == 4) {
            std::copy(value, value + 4, options->server.begin());
            options->has_server = true;
        }
        if(code == 12) options->host_name.assign(reinterpret_cast<const char*>(value), length);
        i += 2 + size_t(length);
    }
    return true;
}

} // namespace

SimWifiAccessPoint::SimWifiAccessPoint() {
    names_.push_back({"*.test", kHost});
}

void SimWifiAccessPoint::set_station_output(Output output) {
    std::lock_guard lock(mutex_);
    station_ = std::move(output);
}

void SimWifiAccessPoint::set_uplink(Output output) {
    std::lock_guard lock(mutex_);
    uplink_ = std::move(output);
}

void SimWifiAccessPoint::set_monitor(Output monitor) {
    std::lock_guard lock(mutex_);
    monitor_ = std::move(monitor);
}

void SimWifiAccessPoint::set_lease_handler(std::function<void(const Lease&)> handler) {
    std::lock_guard lock(mutex_);
    lease_handler_ = std::move(handler);
}

void SimWifiAccessPoint::dns_add(const std::string& name, const Ip& address) {
    std::string lower = name;
    for(char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(mutex_);
    names_.push_back({lower, address});
}

void SimWifiAccessPoint::dns_clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
}

void SimWifiAccessPoint::set_dhcp(bool on) {
    std::lock_guard lock(mutex_);
    dhcp_on_ = on;
}

std::vector<SimWifiAccessPoint::Lease> SimWifiAccessPoint::leases() {
    std::lock_guard lock(mutex_);
    return leases_;
}

uint32_t SimWifiAccessPoint::dns_queries() {
    std::lock_guard lock(mutex_);
    return dns_queries_;
}

uint32_t SimWifiAccessPoint::dropped() {
    std::lock_guard lock(mutex_);
    return dropped_;
}

// What the router answers goes out after its lock is released: the outputs take locks of their own.
void SimWifiAccessPoint::from_station(const uint8_t* frame, size_t length) {
    // The callbacks are copied under the lock, so that a setter on another thread cannot destroy
    // one while it runs below.
    Output monitor, station, uplink;
    std::vector<std::vector<uint8_t>> answers;
    bool to_uplink = false;
    std::vector<Lease> acknowledged;
    std::function<void(const Lease&)> lease_handler;
    {
        std::lock_guard lock(mutex_);
        monitor = monitor_;
        station = station_;
        uplink = uplink_;
        lease_handler = lease_handler_;
        Ip target;
        sim_ethernet::Udp datagram;
        sim_ethernet::Ipv4 packet;
        // A frame takes the first case that fits. DHCP is told by its ports alone, because a
        // client without an address sends to the broadcast address. DNS must be addressed to the
        // router; a query to the host address falls through to the uplink.
        if(sim_ethernet::arp_request(frame, length, &target) && target == kRouter) {
            answers.push_back(sim_ethernet::arp_reply(frame, kRouterMac, kRouter));
        } else if(sim_ethernet::ether_type(frame, length) == sim_ethernet::kTypeArp && length >= 42 &&
                  std::equal(kHost.begin(), kHost.end(), frame + 38)) {
            // The target address of an ARP frame is in bytes 38 to 41, hence the minimum length of
            // 42.
            to_uplink = true;
        } else if(sim_ethernet::udp_parse(frame, length, &datagram) && datagram.destination_port == kDhcpServerPort &&
                  datagram.source_port == kDhcpClientPort) {
            // dhcp() changes leases_ in place, so the earlier state is kept to find what this
            // frame bound. A first ACK is reported, the renewal of a bound lease is not, and an
            // ACK after a release is reported again.
            const std::vector<Lease> before = leases_;
            dhcp(datagram, answers);
            for(const Lease& lease : leases_) {
                const bool was_bound = std::any_of(before.begin(), before.end(), [&](const Lease& l) {
                    return l.bound && l.mac == lease.mac && l.address == lease.address;
                });
                if(lease.bound && !was_bound) acknowledged.push_back(lease);
            }
        } else if(sim_ethernet::udp_parse(frame, length, &datagram) && datagram.ip.destination == kRouter &&
                  datagram.destination_port == kDnsPort) {
            dns(datagram, answers);
        } else if(sim_ethernet::ipv4_parse(frame, length, &packet) && packet.destination == kHost) {
            to_uplink = true;
        }
        if(to_uplink && !uplink) to_uplink = false;
        if(answers.empty() && !to_uplink) dropped_++;
    }
    if(monitor) monitor(frame, length);
    if(to_uplink) uplink(frame, length);
    if(station) {
        for(const std::vector<uint8_t>& answer : answers) station(answer.data(), answer.size());
    }
    // Runs after the ACK has gone to the station, so whatever the handler starts finds the answer
    // already sent.
    if(lease_handler) {
        for(const Lease& lease : acknowledged) lease_handler(lease);
    }
}

void SimWifiAccessPoint::from_uplink(const uint8_t* frame, size_t length) {
    Output station;
    {
        std::lock_guard lock(mutex_);
        station = station_;
    }
    if(station) station(frame, length);
}

// RFC 2131, as a home router serves it: one address a MAC for as long as the router runs.
void SimWifiAccessPoint::dhcp(const sim_ethernet::Udp& d, std::vector<std::vector<uint8_t>>& answers) {
    const uint8_t* b = d.payload;
    // 240 bytes are the least that hold the fixed part and the cookie. The three bytes stand for a
    // request (1) over Ethernet (1) with 6-byte hardware addresses; anything else gets no answer.
    if(d.payload_size < kBootpSize + 4 || b[0] != 1 || b[1] != 1 || b[2] != 6) return;
    if(!std::equal(kCookie, kCookie + 4, b + kBootpSize)) return;
    DhcpOptions options;
    if(!parse_options(b + kBootpSize + 4, d.payload_size - kBootpSize - 4, &options)) return;
    Mac mac;
    std::copy(b + 28, b + 34, mac.begin());
    Ip ciaddr;
    std::copy(b + 12, b + 16, ciaddr.begin());
    if(options.has_server && options.server != kRouter) return; // the client chose another server

    auto find = [&](const Mac& m) {
        return std::find_if(leases_.begin(), leases_.end(), [&](const Lease& l) { return l.mac == m; });
    };
    // Returns the lease this MAC already has, bound or not, else takes the lowest free address.
    // Entries are never removed, so a device gets its old address back after a release, and a
    // 101st MAC finds .100 to .199 used up and gets nullptr. The pointer holds only until the next
    // push_back.
    auto allocate = [&]() -> Lease* {
        auto lease = find(mac);
        if(lease != leases_.end()) return &*lease;
        for(uint8_t host = kPoolFirst; host < kPoolFirst + kPoolSize; host++) {
            const Ip address = {kNetwork[0], kNetwork[1], kNetwork[2], host};
            if(std::none_of(leases_.begin(), leases_.end(), [&](const Lease& l) { return l.address == address; })) {
                leases_.push_back(Lease{mac, address, "", false});
                return &leases_.back();
            }
        }
        return nullptr;
    };

    uint8_t reply = 0;
    Ip yiaddr{};
    Lease* lease = nullptr;
    switch(options.type) {
    case DhcpDiscover:
        if(!dhcp_on_) return;
        lease = allocate();
        if(lease == nullptr) return;
        if(!options.host_name.empty()) lease->host_name = options.host_name;
        reply = DhcpOffer;
        yiaddr = lease->address;
        break;
    case DhcpRequest: {
        if(!dhcp_on_) return;
        // A client that takes an offer names the address in option 50; one that renews fills in
        // ciaddr instead. A device whose lease is .100 gets an ACK for .100 and a NAK for .150,
        // which leaves the lease as it was.
        const Ip wanted = options.has_requested ? options.requested : ciaddr;
        lease = allocate();
        if(lease != nullptr && lease->address == wanted) {
            lease->bound = true;
            if(!options.host_name.empty()) lease->host_name = options.host_name;
            reply = DhcpAck;
            yiaddr = lease->address;
        } else {
            reply = DhcpNak;
        }
        break;
    }
    case DhcpDecline:
    case DhcpRelease: {
        auto found = find(mac);
        if(found != leases_.end()) found->bound = false;
        return;
    }
    case DhcpInform:
        // The client already has an address and wants only the settings: no lease is made, yiaddr
        // stays zero, and set_dhcp(false) does not stop the answer.
        reply = DhcpAck;
        break;
    default:
        return;
    }

    std::vector<uint8_t> out(kBootpSize, 0);
    out[0] = 2;
    out[1] = 1;
    out[2] = 6;
    std::copy(b + 4, b + 8, out.begin() + 4); // xid
    std::copy(b + 10, b + 12, out.begin() + 10); // flags
    if(options.type == DhcpInform) std::copy(ciaddr.begin(), ciaddr.end(), out.begin() + 12);
    std::copy(yiaddr.begin(), yiaddr.end(), out.begin() + 16);
    std::copy(b + 24, b + 28, out.begin() + 24); // giaddr
    std::copy(b + 28, b + 44, out.begin() + 28); // chaddr
    out.insert(out.end(), kCookie, kCookie + 4);
    out.insert(out.end(), {53, 1, reply, 54, 4, kRouter[0], kRouter[1], kRouter[2], kRouter[3]});
    if(reply != DhcpNak) {
        out.insert(out.end(), {1, 4, kNetmask[0], kNetmask[1], kNetmask[2], kNetmask[3]});
        out.insert(out.end(), {3, 4, kRouter[0], kRouter[1], kRouter[2], kRouter[3]});
        out.insert(out.end(), {6, 4, kRouter[0], kRouter[1], kRouter[2], kRouter[3]});
    }
    // Option 51 is the lease time, 58 the time to renew and 59 the time to rebind: 3600, 1800 and
    // 3150 seconds. The answer to an INFORM grants no lease and carries none of them.
    if(reply == DhcpOffer || (reply == DhcpAck && options.type != DhcpInform)) {
        out.insert(out.end(), {51, 4});
        put32(out, kLeaseSeconds);
        out.insert(out.end(), {58, 4});
        put32(out, kLeaseSeconds / 2);
        out.insert(out.end(), {59, 4});
        put32(out, kLeaseSeconds / 8 * 7);
    }
    out.push_back(255);
    // Fills the message up to 300 bytes, the traditional minimum of a BOOTP message. An offer has
    // 286 bytes here and gets 14 zeros after the end mark.
    if(out.size() < 300) out.resize(300, 0);

    // To the client's address when it has one, by broadcast when it asks for it or is refused, else to the
    // address offered at its hardware address (RFC 2131, 4.1).
    const bool broadcast_flag = (b[10] & 0x80) != 0;
    sim_ethernet::UdpAddress to{mac, yiaddr, kDhcpClientPort};
    if(!is_zero(ciaddr)) {
        to.ip = ciaddr;
    } else if(broadcast_flag || reply == DhcpNak) {
        to.ip = sim_ethernet::kBroadcastIp;
        to.mac = sim_ethernet::kBroadcastMac;
    }
    const sim_ethernet::UdpAddress from{kRouterMac, kRouter, kDhcpServerPort};
    answers.push_back(sim_ethernet::udp_frame(from, to, out.data(), out.size()));
}

bool SimWifiAccessPoint::resolve(const std::string& name, Ip* address) {
    // The first entry that fits wins, exact or wildcard, in the order the names were added.
    // "*.test" becomes the suffix ".test": "api.test" and "a.b.test" fit, "test" does not, nor
    // does ".test" with nothing before it. Both sides are already in lower case.
    for(const Name& entry : names_) {
        if(entry.name == name) {
            *address = entry.address;
            return true;
        }
        if(entry.name.size() > 1 && entry.name[0] == '*') {
            const std::string suffix = entry.name.substr(1); // ".test"
            if(name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                *address = entry.address;
                return true;
            }
        }
    }
    return false;
}

// RFC 1035: the first question is answered from the table, with the router's authority.
void SimWifiAccessPoint::dns(const sim_ethernet::Udp& d, std::vector<std::vector<uint8_t>>& answers) {
    const uint8_t* q = d.payload;
    const size_t n = d.payload_size;
    if(n < 12 || (q[2] & 0x80) != 0) return; // no header, or an answer
    dns_queries_++;
    const uint16_t questions = get16(q + 4);
    const uint8_t opcode = uint8_t((q[2] >> 3) & 0x0F);
    std::string name;
    size_t at = 12;
    bool well_formed = questions >= 1 && opcode == 0;
    // Joins the length-prefixed labels with dots. For 3 "api" 4 "test" 0, at goes from 12 to 16 to
    // 21 and ends at 22, just past the zero, where the type and class are read.
    while(well_formed) {
        if(at >= n) {
            well_formed = false;
            break;
        }
        const uint8_t label = q[at];
        if(label == 0) {
            at++;
            break;
        }
        // a query names its question in full: a pointer or a label type other than 0 is not taken
        if((label & 0xC0) != 0 || at + 1 + label > n || name.size() + label + 1 > 253) {
            well_formed = false;
            break;
        }
        if(!name.empty()) name += '.';
        for(size_t i = 0; i < label; i++) name += char(std::tolower(q[at + 1 + i]));
        at += 1 + size_t(label);
    }
    if(well_formed && at + 4 > n) well_formed = false;

    std::vector<uint8_t> out(q, q + 4); // id and flags, changed below
    // The mask 0x79 keeps the opcode (0x78) and RD (0x01) and clears the truncation bit; a plain
    // query with 0x01 here is answered with 0x85.
    out[2] = uint8_t(0x80 | (q[2] & 0x79)) | 0x04; // an answer, its opcode and RD, with authority
    out[3] = 0x80; // recursion available
    Ip address{};
    bool answer = false;
    if(well_formed) {
        const uint16_t type = get16(q + at), qclass = get16(q + at + 2);
        const bool found = resolve(name, &address);
        // Only an unknown name gets NXDOMAIN. A known name asked for another type gets no error
        // and no answer, which tells the client that the name exists.
        if(!found) out[3] |= kRcodeNxDomain;
        answer = found && type == kDnsTypeA && qclass == kDnsClassIn;
    } else {
        out[3] |= kRcodeFormErr;
    }
    put16(out, well_formed ? 1 : 0);
    put16(out, answer ? 1 : 0);
    put16(out, 0); // authority
    put16(out, 0); // additional
    if(well_formed) out.insert(out.end(), q + 12, q + at + 4); // the question as it came
    if(answer) {
        // A compression pointer to offset 12: the question is copied right behind the 12-byte
        // header, so its name starts there in the reply as well.
        put16(out, 0xC00C); // the question's name
        put16(out, kDnsTypeA);
        put16(out, kDnsClassIn);
        put32(out, kDnsTtl);
        put16(out, 4);
        out.insert(out.end(), address.begin(), address.end());
    }
    const sim_ethernet::UdpAddress from{kRouterMac, kRouter, kDnsPort};
    const sim_ethernet::UdpAddress to{d.ip.source_mac, d.ip.source, d.source_port};
    answers.push_back(sim_ethernet::udp_frame(from, to, out.data(), out.size()));
}
