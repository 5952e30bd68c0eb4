#pragma once

// DHCP messages as a client puts them on the wire, and the server's replies taken apart again.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dhcp_wire {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

constexpr uint8_t Discover = 1, Offer = 2, Request = 3, Decline = 4, Ack = 5, Release = 7, Inform = 8;

struct Option {
    uint8_t code;
    Bytes value;
    bool operator==(const Option&) const = default;
};

inline Bytes ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {a, b, c, d};
}

inline Bytes u32_be(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

/** The BOOTP part of a client message: 240 bytes of header and cookie, then the raw option bytes as given. */
inline Bytes bootp(const Mac& mac, uint32_t xid, const Bytes& ciaddr, const Bytes& raw_options) {
    Bytes m(240 + raw_options.size(), 0);
    m[0] = 1; // request
    m[1] = 1; // Ethernet
    m[2] = 6;
    for(int i = 0; i < 4; i++) m[4 + i] = uint8_t(xid >> (24 - 8 * i));
    m[8] = 0x12; // secs, cleared in replies
    m[10] = 0x80; // broadcast flag, cleared in replies
    for(int i = 0; i < 4; i++) m[12 + i] = ciaddr[i];
    for(int i = 0; i < 6; i++) m[28 + i] = mac[i];
    m[236] = 0x63, m[237] = 0x82, m[238] = 0x53, m[239] = 0x63;
    for(size_t i = 0; i < raw_options.size(); i++) m[240 + i] = raw_options[i];
    return m;
}

/** Options in type-length-value form, the message type first, END last, padded to the 300-byte BOOTP minimum. */
inline Bytes options(uint8_t type, const std::vector<Option>& rest = {}) {
    Bytes out = {53, 1, type};
    for(const Option& o : rest) {
        out.push_back(o.code);
        out.push_back(uint8_t(o.value.size()));
        out.insert(out.end(), o.value.begin(), o.value.end());
    }
    out.push_back(255);
    if(out.size() < 60) out.resize(60, 0);
    return out;
}

inline uint16_t checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for(size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(data[i] << 8 | data[i + 1]);
    if(size & 1) sum += uint32_t(data[size - 1] << 8);
    while(sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

/** An Ethernet frame carrying `payload` in UDP from `src`:68 to 255.255.255.255:`dst_port`. */
inline Bytes frame(const Mac& mac, const Bytes& src, const Bytes& payload, uint16_t dst_port = 67) {
    Bytes f;
    for(int i = 0; i < 6; i++) f.push_back(0xFF);
    f.insert(f.end(), mac.begin(), mac.end());
    f.push_back(0x08), f.push_back(0x00);
    uint16_t total = uint16_t(20 + 8 + payload.size());
    Bytes iph = {0x45, 0, uint8_t(total >> 8), uint8_t(total), 0, 1, 0, 0, 64, 17, 0, 0};
    iph.insert(iph.end(), src.begin(), src.end());
    iph.insert(iph.end(), {255, 255, 255, 255});
    uint16_t sum = checksum(iph.data(), iph.size());
    iph[10] = uint8_t(sum >> 8), iph[11] = uint8_t(sum);
    f.insert(f.end(), iph.begin(), iph.end());
    uint16_t udp_len = uint16_t(8 + payload.size());
    f.insert(f.end(),
             {0, 68, uint8_t(dst_port >> 8), uint8_t(dst_port), uint8_t(udp_len >> 8), uint8_t(udp_len), 0, 0});
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

/** A server reply as seen on the wire. */
struct Reply {
    Bytes dst_ip;
    uint16_t src_port = 0;
    uint16_t dst_port = 0;
    Bytes bootp; // the whole UDP payload
    uint8_t op() const { return bootp[0]; }
    uint32_t xid() const {
        return uint32_t(bootp[4]) << 24 | uint32_t(bootp[5]) << 16 | uint32_t(bootp[6]) << 8 | bootp[7];
    }
    Bytes yiaddr() const { return Bytes(bootp.begin() + 16, bootp.begin() + 20); }
    Bytes field(size_t at, size_t size) const { return Bytes(bootp.begin() + at, bootp.begin() + at + size); }
    /** Options up to END, in their order; nullopt when the area is not well formed. */
    std::optional<std::vector<Option>> options() const {
        std::vector<Option> out;
        size_t at = 240;
        while(at < bootp.size()) {
            uint8_t code = bootp[at];
            if(code == 255) return out;
            if(at + 2 > bootp.size() || at + 2 + bootp[at + 1] > bootp.size()) return std::nullopt;
            out.push_back({code, Bytes(bootp.begin() + at + 2, bootp.begin() + at + 2 + bootp[at + 1])});
            at += 2 + bootp[at + 1];
        }
        return std::nullopt;
    }
    uint8_t type() const {
        auto o = options();
        return o && !o->empty() && (*o)[0].code == 53 ? (*o)[0].value.at(0) : 0;
    }
};

/** Takes an Ethernet frame (without the link pad) apart; nullopt unless it is IPv4 UDP. */
inline std::optional<Reply> parse(const Bytes& f) {
    if(f.size() < 14 + 20 + 8 || f[12] != 0x08 || f[13] != 0x00) return std::nullopt;
    size_t ip_at = 14;
    size_t ihl = size_t(f[ip_at] & 0x0F) * 4;
    if(f[ip_at + 9] != 17) return std::nullopt;
    size_t udp_at = ip_at + ihl;
    Reply r;
    r.dst_ip = Bytes(f.begin() + ip_at + 16, f.begin() + ip_at + 20);
    r.src_port = uint16_t(f[udp_at] << 8 | f[udp_at + 1]);
    r.dst_port = uint16_t(f[udp_at + 2] << 8 | f[udp_at + 3]);
    size_t udp_len = size_t(f[udp_at + 4] << 8 | f[udp_at + 5]);
    if(udp_len < 8 || udp_at + udp_len > f.size()) return std::nullopt;
    r.bootp = Bytes(f.begin() + udp_at + 8, f.begin() + udp_at + udp_len);
    return r;
}

} // namespace dhcp_wire
