/*
 * Builds and parses DHCP packets as whole Ethernet frames, without sending anything itself: the
 * caller transmits each returned frame and feeds incoming ones to receive(). discover() opens an
 * exchange, the first matching offer yields a request, and the matching acknowledgement fills in
 * the lease. Both outgoing messages come from message(), and the transaction id and the requested_
 * flag tie the steps together.
 */
#include "sim_dhcp_client.h"

#include <sim_ethernet.h>

#include <algorithm>

SimDhcpClient::SimDhcpClient(const Mac& mac, uint32_t xid) : mac_(mac), xid_(xid) {}

std::vector<uint8_t> SimDhcpClient::message(uint8_t type, const std::vector<uint8_t>& extra) {
    std::vector<uint8_t> bootp(240, 0);
    bootp[0] = 1, bootp[1] = 1, bootp[2] = 6;
    for(int i = 0; i < 4; i++) bootp[4 + i] = uint8_t(xid_ >> (24 - 8 * i));
    bootp[10] = 0x80; // answer by broadcast: the client has no address yet
    for(int i = 0; i < 6; i++) bootp[28 + i] = mac_[i];
    bootp[236] = 0x63, bootp[237] = 0x82, bootp[238] = 0x53, bootp[239] = 0x63;
    bootp.insert(bootp.end(), {53, 1, type});
    bootp.insert(bootp.end(), extra.begin(), extra.end());
    bootp.push_back(255);
    // Short messages are padded to 300 bytes: a DISCOVER has 240 + 3 + 1 = 244, so its UDP length
    // is 308 and its IP length 328.
    if(bootp.size() < 300) bootp.resize(300, 0);

    std::vector<uint8_t> f(6, 0xFF);
    for(uint8_t byte : mac_) f.push_back(byte);
    f.insert(f.end(), {0x08, 0x00});
    uint16_t total = uint16_t(20 + 8 + bootp.size());
    std::vector<uint8_t> ip = {
        0x45, 0, uint8_t(total >> 8), uint8_t(total), 0, 1, 0, 0, 64, 17, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    // Summed while bytes 10 and 11 are still zero, as the IP header checksum requires.
    uint16_t sum = sim_ethernet::checksum(ip.data(), ip.size());
    ip[10] = uint8_t(sum >> 8), ip[11] = uint8_t(sum);
    f.insert(f.end(), ip.begin(), ip.end());
    uint16_t udp = uint16_t(8 + bootp.size());
    f.insert(f.end(), {0, 68, 0, 67, uint8_t(udp >> 8), uint8_t(udp), 0, 0}); // no UDP checksum
    f.insert(f.end(), bootp.begin(), bootp.end());
    return f;
}

std::vector<uint8_t> SimDhcpClient::discover() {
    bound_ = requested_ = false;
    // A new id makes late replies to an earlier exchange fail the xid check in receive().
    xid_++;
    return message(1, {});
}

std::vector<uint8_t> SimDhcpClient::receive(const uint8_t* f, size_t n) {
    if(n < 14 + 20 + 8 + 240 || f[12] != 0x08 || f[13] != 0x00) return {};
    size_t ip = 14, ihl = size_t(f[ip] & 0x0F) * 4;
    if(f[ip + 9] != 17) return {};
    size_t udp = ip + ihl;
    if(udp + 8 + 240 > n || f[udp + 2] != 0 || f[udp + 3] != 68) return {};
    const uint8_t* b = f + udp + 8;
    size_t size = size_t(f[udp + 4] << 8 | f[udp + 5]);
    // The UDP length, not the frame length, bounds the options, so trailing Ethernet padding is
    // never parsed.
    if(size < 8 + 240 || udp + size > n) return {};
    size -= 8;
    uint32_t xid = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    if(b[0] != 2 || xid != xid_ || !std::equal(mac_.begin(), mac_.end(), b + 28)) return {};
    uint8_t type = 0;
    std::array<uint8_t, 4> server{}, mask{};
    uint32_t lease = 0;
    for(size_t at = 240; at < size && b[at] != 255;) {
        if(b[at] == 0) {
            at++;
            continue;
        }
        // The first test keeps the length byte from being read past the end; a truncated option
        // discards the whole message.
        if(at + 2 > size || at + 2 + b[at + 1] > size) return {};
        const uint8_t* v = b + at + 2;
        uint8_t length = b[at + 1];
        if(b[at] == 53 && length == 1) type = v[0];
        if(b[at] == 54 && length == 4) std::copy(v, v + 4, server.begin());
        if(b[at] == 1 && length == 4) std::copy(v, v + 4, mask.begin());
        if(b[at] == 51 && length == 4) lease = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
        at += 2 + length;
    }
    // Later offers are ignored until discover() clears requested_; offers_ keeps counting across
    // restarts.
    if(type == 2 && !requested_) {
        offers_++;
        requested_ = true;
        std::copy(b + 16, b + 20, offered_.begin());
        std::vector<uint8_t> extra = {50, 4, offered_[0], offered_[1], offered_[2], offered_[3],
                                      54, 4, server[0],   server[1],   server[2],   server[3]};
        return message(3, extra);
    }
    // An acknowledgement for another address is ignored. Options it lacks are stored as zeros.
    if(type == 5 && requested_ && std::equal(offered_.begin(), offered_.end(), b + 16)) {
        bound_ = true;
        address_ = offered_;
        server_ = server;
        netmask_ = mask;
        lease_ = lease;
    }
    return {};
}
