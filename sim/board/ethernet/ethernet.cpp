/*
 * Builds and takes apart Ethernet frames carrying ARP, IPv4 and UDP, with all fields in network
 * byte order. The functions keep no state. Parsing goes in layers, udp_parse() on top of
 * ipv4_parse(), and the payload pointers they hand out point into the caller's frame, which must
 * outlive them.
 */
#include "sim_ethernet.h"

#include <algorithm>
#include <cstring>

namespace sim_ethernet {

namespace {

// Adds big-endian 16-bit words without folding, so sums can be chained through `sum`. An odd last
// byte counts as the high half of a word, so only the last piece of a chain may have an odd size.
uint32_t sum_words(const uint8_t* data, size_t size, uint32_t sum) {
    for(size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(data[i] << 8 | data[i + 1]);
    if(size & 1) sum += uint32_t(data[size - 1] << 8);
    return sum;
}

// Needs a loop because adding the carry can carry again: 0x1FFFF becomes 0x10000, then 1, and the
// result is 0xFFFE.
uint16_t fold(uint32_t sum) {
    while(sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

uint16_t get16(const uint8_t* at) {
    return uint16_t(at[0] << 8 | at[1]);
}

} // namespace

uint16_t checksum(const uint8_t* data, size_t size) {
    return fold(sum_words(data, size, 0));
}

// A frame too short for a header gives 0, which matches neither type tested here.
uint16_t ether_type(const uint8_t* frame, size_t size) {
    return size < kHeader ? 0 : get16(frame + 12);
}

bool arp_request(const uint8_t* f, size_t n, Ip* target) {
    // 14 bytes of Ethernet header and 28 of ARP.
    if(n < 42 || ether_type(f, n) != kTypeArp) return false;
    // hardware Ethernet, protocol IPv4, sizes 6 and 4, operation request
    const uint8_t head[8] = {0, 1, 8, 0, 6, 4, 0, 1};
    if(!std::equal(head, head + 8, f + 14)) return false;
    std::copy(f + 38, f + 42, target->begin());
    return true;
}

// Reads the request without a length, so call it only on a frame that arp_request() accepted.
std::vector<uint8_t> arp_reply(const uint8_t* f, const Mac& mac, const Ip& ip) {
    std::vector<uint8_t> r(42);
    std::copy(f + 6, f + 12, r.begin()); // to the asker
    std::copy(mac.begin(), mac.end(), r.begin() + 6);
    put16(r.data() + 12, kTypeArp);
    const uint8_t head[] = {0, 1, 8, 0, 6, 4, 0, 2};
    std::copy(head, head + 8, r.begin() + 14);
    std::copy(mac.begin(), mac.end(), r.begin() + 22);
    std::copy(ip.begin(), ip.end(), r.begin() + 28);
    std::copy(f + 22, f + 32, r.begin() + 32); // the asker's hardware and protocol address
    return r;
}

std::vector<uint8_t> arp_ask(const Mac& mac, const Ip& ip, const Ip& target) {
    // The target's hardware address, bytes 32 to 37, stays zero: it is what the question asks for.
    std::vector<uint8_t> r(42, 0);
    std::fill(r.begin(), r.begin() + 6, 0xFF);
    std::copy(mac.begin(), mac.end(), r.begin() + 6);
    put16(r.data() + 12, kTypeArp);
    const uint8_t head[] = {0, 1, 8, 0, 6, 4, 0, 1};
    std::copy(head, head + 8, r.begin() + 14);
    std::copy(mac.begin(), mac.end(), r.begin() + 22);
    std::copy(ip.begin(), ip.end(), r.begin() + 28);
    std::copy(target.begin(), target.end(), r.begin() + 38);
    return r;
}

bool ipv4_parse(const uint8_t* f, size_t n, Ipv4* p) {
    if(ether_type(f, n) != kTypeIpv4 || n < kHeader + 20) return false;
    const uint8_t* ip = f + kHeader;
    const size_t ihl = size_t(ip[0] & 0x0F) * 4;
    const size_t total = get16(ip + 2);
    // The packet may be shorter than the frame, as short frames are padded: with a total of 28 in
    // a 60-byte frame the payload is 8 bytes, not 26. `p` is written only after every check has
    // passed.
    if((ip[0] >> 4) != 4 || ihl < 20 || total < ihl || kHeader + total > n) return false;
    std::copy(f, f + 6, p->destination_mac.begin());
    std::copy(f + 6, f + 12, p->source_mac.begin());
    std::copy(ip + 12, ip + 16, p->source.begin());
    std::copy(ip + 16, ip + 20, p->destination.begin());
    p->protocol = ip[9];
    // The mask keeps the more-fragments bit and the offset but leaves out don't-fragment, so
    // 0x4000 is a whole packet and 0x2000 a fragment.
    p->fragment = (get16(ip + 6) & 0x3FFF) != 0;
    p->payload = ip + ihl;
    p->payload_size = total - ihl;
    return true;
}

bool udp_parse(const uint8_t* f, size_t n, Udp* d) {
    // A fragment is refused because it does not hold the whole datagram. `d->ip` may already be
    // filled in when this returns false.
    if(!ipv4_parse(f, n, &d->ip) || d->ip.protocol != 17 || d->ip.fragment || d->ip.payload_size < 8) return false;
    const uint8_t* u = d->ip.payload;
    const size_t length = get16(u + 4);
    if(length < 8 || length > d->ip.payload_size) return false;
    d->source_port = get16(u);
    d->destination_port = get16(u + 2);
    d->payload = u + 8;
    d->payload_size = length - 8;
    return true;
}

std::vector<uint8_t> udp_frame(const UdpAddress& from, const UdpAddress& to, const uint8_t* payload, size_t size) {
    // The most an IPv4 packet carries over UDP (which also tells GCC's -O3 that the frame is never empty).
    if(size > 65507) return {};
    const size_t udp_length = 8 + size;
    const size_t total = 20 + udp_length;
    std::vector<uint8_t> r(kHeader + total, 0);
    uint8_t* out = r.data();
    std::memcpy(out, to.mac.data(), 6);
    std::memcpy(out + 6, from.mac.data(), 6);
    put16(out + 12, kTypeIpv4);
    uint8_t* ip = out + kHeader;
    ip[0] = 0x45;
    put16(ip + 2, uint16_t(total));
    ip[6] = 0x40; // don't fragment
    ip[8] = 64;
    ip[9] = 17;
    std::memcpy(ip + 12, from.ip.data(), 4);
    std::memcpy(ip + 16, to.ip.data(), 4);
    // Computed once the rest of the header is in place and while the checksum field itself is
    // still zero.
    put16(ip + 10, checksum(ip, 20));
    uint8_t* udp = ip + 20;
    put16(udp, from.port);
    put16(udp + 2, to.port);
    put16(udp + 4, uint16_t(udp_length));
    if(size) std::memcpy(udp + 8, payload, size);
    // The pseudo-header: addresses, protocol and length.
    uint32_t sum = sum_words(ip + 12, 8, 17 + uint32_t(udp_length));
    uint16_t check = fold(sum_words(udp, udp_length, sum));
    // In UDP over IPv4 a checksum field of 0 means that none was sent, so a computed 0 goes out as
    // its equivalent, 0xFFFF.
    put16(udp + 6, check == 0 ? 0xFFFF : check);
    return r;
}

} // namespace sim_ethernet
