#pragma once

// Framing that the simulated machines on the device's networks share: the Internet checksum, ARP replies and
// IPv4/UDP datagrams in whole Ethernet frames (no frame check sequence). Written from the protocols, not taken
// from the firmware's stack, so that a mistake shared with it cannot hide.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim_ethernet {

using Mac = std::array<uint8_t, 6>;
using Ip = std::array<uint8_t, 4>;

constexpr size_t kHeader = 14;
constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeArp = 0x0806;
constexpr Mac kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Ip kBroadcastIp = {255, 255, 255, 255};

/** The one's-complement sum of 16-bit words, complemented (RFC 1071). */
uint16_t checksum(const uint8_t* data, size_t size);

/** The frame's EtherType; 0 when the frame is shorter than its header. */
uint16_t ether_type(const uint8_t* frame, size_t size);

/** True for an ARP request (IPv4 over Ethernet); `target` gets the address asked for. */
bool arp_request(const uint8_t* frame, size_t size, Ip* target);
/** The answer to an ARP request: `mac` has `ip`. */
std::vector<uint8_t> arp_reply(const uint8_t* request, const Mac& mac, const Ip& ip);
/** An ARP request from `mac` at `ip` for `target`. */
std::vector<uint8_t> arp_ask(const Mac& mac, const Ip& ip, const Ip& target);

/** An IPv4 packet in a frame, as it came. */
struct Ipv4 {
    Mac destination_mac;
    Mac source_mac;
    Ip source;
    Ip destination;
    uint8_t protocol;
    bool fragment; /**< a fragment (or more to follow): the transport header may be elsewhere */
    const uint8_t* payload; /**< after the IP header, within the total length */
    size_t payload_size;
};
/** False for anything but a well-formed IPv4 header within the frame. */
bool ipv4_parse(const uint8_t* frame, size_t size, Ipv4* packet);

struct Udp {
    Ipv4 ip;
    uint16_t source_port;
    uint16_t destination_port;
    const uint8_t* payload;
    size_t payload_size;
};
/** False for anything but an unfragmented UDP datagram whose length fits the packet. */
bool udp_parse(const uint8_t* frame, size_t size, Udp* datagram);

struct UdpAddress {
    Mac mac;
    Ip ip;
    uint16_t port;
};
/** A UDP datagram in a frame, with both checksums. */
std::vector<uint8_t> udp_frame(const UdpAddress& from, const UdpAddress& to, const uint8_t* payload, size_t size);

} // namespace sim_ethernet
