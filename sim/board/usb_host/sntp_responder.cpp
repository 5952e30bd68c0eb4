#include "sim_sntp_responder.h"

#include <sim_ethernet.h>

#include <time.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kNtpToUnix = 2208988800ull;

int64_t host_clock_ms() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void put_ntp_time(uint8_t* at, int64_t unix_ms) {
    uint64_t seconds = uint64_t(unix_ms / 1000) + kNtpToUnix;
    uint64_t fraction = (uint64_t(unix_ms % 1000) << 32) / 1000;
    for(int i = 0; i < 4; i++) at[i] = uint8_t(seconds >> (24 - 8 * i));
    for(int i = 0; i < 4; i++) at[4 + i] = uint8_t(fraction >> (24 - 8 * i));
}

} // namespace

SimSntpResponder::SimSntpResponder(Ip address, Mac mac) : address_(address), mac_(mac), clock_(host_clock_ms) {}

bool SimSntpResponder::receive(const uint8_t* f, size_t n, std::vector<uint8_t>* answer) {
    answer->clear();
    if(n < 14) return false;
    uint16_t type = uint16_t(f[12] << 8 | f[13]);
    if(type == 0x0806) {
        // Request (1) for IPv4 over Ethernet whose target is our address.
        if(n < 42 || f[14] != 0 || f[15] != 1 || f[16] != 8 || f[17] != 0 || f[21] != 1) return false;
        if(!std::equal(address_.begin(), address_.end(), f + 38)) return false;
        if(!answer_arp_) return false;
        *answer = arp_reply(f);
        return true;
    }
    if(type != 0x0800 || n < 14 + 20) return false;
    size_t ip = 14, ihl = size_t(f[ip] & 0x0F) * 4;
    if((f[ip] >> 4) != 4 || ihl < 20 || ip + ihl + 8 > n || f[ip + 9] != 17) return false;
    if(!std::equal(address_.begin(), address_.end(), f + ip + 16)) return false;
    if((f[ip + 6] & 0x3F) != 0 || f[ip + 7] != 0) return false; // fragments are not for a time server
    size_t udp = ip + ihl;
    if(f[udp + 2] != 0 || f[udp + 3] != 123) return false;
    size_t udp_length = size_t(f[udp + 4] << 8 | f[udp + 5]);
    if(udp_length < 8 + 48 || udp + udp_length > n) return true; // for us, but no request: dropped
    const uint8_t* request = f + udp + 8;
    if((request[0] & 7) != 3) return true; // only client requests are answered
    requests_++;
    if(silent_) return true;
    *answer = sntp_reply(f, ip, udp);
    return true;
}

std::vector<uint8_t> SimSntpResponder::arp_reply(const uint8_t* f) const {
    return sim_ethernet::arp_reply(f, mac_, address_);
}

std::vector<uint8_t> SimSntpResponder::sntp_reply(const uint8_t* f, size_t ip, size_t udp) const {
    const uint8_t* request = f + udp + 8;
    uint8_t payload[48] = {};
    payload[0] = (0 << 6) | (4 << 3) | 4; // no leap warning, version 4, server
    payload[1] = 1; // stratum 1: a reference clock
    payload[2] = request[2];
    payload[3] = uint8_t(-20); // about a microsecond
    std::memcpy(payload + 12, "LOCL", 4);
    int64_t now = clock_() + offset_ms_;
    put_ntp_time(payload + 16, now); // reference
    std::memcpy(payload + 24, request + 40, 8); // originate: the client's transmit time
    put_ntp_time(payload + 32, now); // receive
    put_ntp_time(payload + 40, now); // transmit

    // The frame is laid out in place: GCC 12 at -O3 warns falsely about vector appends.
    uint16_t total = 20 + 8 + sizeof(payload);
    std::vector<uint8_t> r(14 + total);
    uint8_t* out = r.data();
    std::memcpy(out, f + 6, 6); // back to the sender's MAC
    std::memcpy(out + 6, f, 6); // from the MAC it sent to
    out[12] = 0x08;
    uint8_t* iph = out + 14;
    const uint8_t head[12] = {0x45, 0, uint8_t(total >> 8), uint8_t(total), 0, 0, 0x40, 0, 64, 17, 0, 0};
    std::memcpy(iph, head, sizeof(head));
    std::copy(address_.begin(), address_.end(), iph + 12);
    std::memcpy(iph + 16, f + ip + 12, 4);
    uint16_t sum = sim_ethernet::checksum(iph, 20);
    iph[10] = uint8_t(sum >> 8), iph[11] = uint8_t(sum);
    uint16_t udp_length = 8 + sizeof(payload);
    // Ports swapped; no UDP checksum (allowed over IPv4).
    const uint8_t udph[8] = {0, 123, f[udp], f[udp + 1], uint8_t(udp_length >> 8), uint8_t(udp_length), 0, 0};
    std::memcpy(iph + 20, udph, sizeof(udph));
    std::memcpy(iph + 28, payload, sizeof(payload));
    return r;
}
