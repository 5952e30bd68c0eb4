#include "tcp_peer.h"

#include <lwip/ip4.h>
#include <lwip/ip4_addr.h>
#include <lwip/pbuf.h>
#include <lwip/tcpip.h>
#include <lwip/timeouts.h>

#include <sim_context.h>

#include <gtest/gtest.h>

#include <cstring>

namespace sim_test {

namespace {

// The peer's bookkeeping is the host's, not the device's: on a firmware thread it would take the firmware heap
// that the tests measure (2000 connections are some 300 KB). Device code (the stack's input) never runs inside.
struct HostHeap {
    HostHeap() : scope(SimContextHost) {}
    SimContextScope scope;
};

constexpr uint8_t kFin = 0x01;
constexpr uint8_t kSyn = 0x02;
constexpr uint8_t kRst = 0x04;
constexpr uint8_t kPsh = 0x08;
constexpr uint8_t kAck = 0x10;
constexpr size_t kMss = 1460;
constexpr uint16_t kWindow = 65535;

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t sum_bytes(const uint8_t* p, size_t length, uint32_t sum) {
    for(size_t i = 0; i + 1 < length; i += 2) sum += get16(p + i);
    if(length & 1) sum += uint32_t(p[length - 1]) << 8;
    return sum;
}

uint16_t fold(uint32_t sum) {
    while(sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// An IPv4 packet with one TCP segment, both checksums filled in. Addresses in network order.
std::vector<uint8_t> tcp_packet(uint32_t src, uint32_t dst, uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack,
                                uint8_t flags, const uint8_t* data, size_t length) {
    const size_t options = (flags & kSyn) ? 4 : 0;
    const size_t tcp_length = 20 + options + length;
    std::vector<uint8_t> packet(20 + tcp_length);
    uint8_t* ip = packet.data();
    ip[0] = 0x45;
    put16(ip + 2, uint16_t(packet.size()));
    put16(ip + 6, 0x4000);
    ip[8] = 64;
    ip[9] = 6;
    std::memcpy(ip + 12, &src, 4);
    std::memcpy(ip + 16, &dst, 4);
    put16(ip + 10, fold(sum_bytes(ip, 20, 0)));
    uint8_t* tcp = ip + 20;
    put16(tcp, sport);
    put16(tcp + 2, dport);
    put32(tcp + 4, seq);
    put32(tcp + 8, ack);
    tcp[12] = uint8_t(((20 + options) / 4) << 4);
    tcp[13] = flags;
    put16(tcp + 14, kWindow);
    if(options) {
        tcp[20] = 2;
        tcp[21] = 4;
        put16(tcp + 22, uint16_t(kMss));
    }
    if(length) std::memcpy(tcp + 20 + options, data, length);
    uint8_t pseudo[12];
    std::memcpy(pseudo, &src, 4);
    std::memcpy(pseudo + 4, &dst, 4);
    pseudo[8] = 0;
    pseudo[9] = 6;
    put16(pseudo + 10, uint16_t(tcp_length));
    put16(tcp + 16, fold(sum_bytes(tcp, tcp_length, sum_bytes(pseudo, sizeof(pseudo), 0))));
    return packet;
}

} // namespace

TcpPeer::TcpPeer(NetworkNetif id, const char* device_address, const char* peer_address) {
    ip4_addr_t ip, mask, gw, peer;
    EXPECT_TRUE(ip4addr_aton(device_address, &ip));
    EXPECT_TRUE(ip4addr_aton(peer_address, &peer));
    ip4addr_aton("255.255.255.0", &mask);
    ip4_addr_set_zero(&gw);
    device_ip_ = ip.addr;
    peer_ip_ = peer.addr;
    LOCK_TCPIP_CORE();
    netif_add(&netif_, &ip, &mask, &gw, this, init, ip4_input);
    network_netif_assign_name(&netif_, id);
    netif_set_up(&netif_);
    UNLOCK_TCPIP_CORE();
}

TcpPeer::~TcpPeer() {
    LOCK_TCPIP_CORE();
    if(flush_pending_) sys_untimeout(deliver_later, this);
    {
        HostHeap host;
        outbox_.clear();
        connections_.clear();
        by_port_.clear();
    }
    netif_set_down(&netif_);
    netif_remove(&netif_);
    UNLOCK_TCPIP_CORE();
}

err_t TcpPeer::init(struct netif* netif) {
    netif->output = output;
    netif->mtu = 1500;
    netif->flags = NETIF_FLAG_LINK_UP;
    return ERR_OK;
}

// On the stack's thread or with its core lock held: the answers go out once the stack is done with this segment.
err_t TcpPeer::output(struct netif* netif, struct pbuf* p, const ip4_addr_t*) {
    auto* self = static_cast<TcpPeer*>(netif->state);
    {
        HostHeap host;
        std::vector<uint8_t> packet(p->tot_len);
        pbuf_copy_partial(p, packet.data(), p->tot_len, 0);
        self->receive(packet.data(), packet.size());
    }
    if(!self->outbox_.empty() && !self->flush_pending_) {
        self->flush_pending_ = true;
        sys_timeout(0, deliver_later, self);
    }
    return ERR_OK;
}

void TcpPeer::receive(const uint8_t* packet, size_t length) {
    if(length < 20 || (packet[0] >> 4) != 4 || packet[9] != 6) return;
    const size_t ihl = size_t(packet[0] & 0x0F) * 4;
    const size_t total = std::min<size_t>(get16(packet + 2), length);
    if(total < ihl + 20) return;
    const uint8_t* tcp = packet + ihl;
    const uint16_t sport = get16(tcp);
    const uint16_t dport = get16(tcp + 2);
    const uint32_t seq = get32(tcp + 4);
    const uint32_t ack = get32(tcp + 8);
    const size_t offset = size_t(tcp[12] >> 4) * 4;
    const uint8_t flags = tcp[13];
    if(ihl + offset > total) return;
    const uint8_t* data = tcp + offset;
    const size_t data_length = total - ihl - offset;

    auto found = by_port_.find(dport);
    Connection* c = found == by_port_.end() ? nullptr : &connections_[found->second];
    if(c == nullptr || c->remote_port != sport) {
        // No such connection here: a host answers anything but a reset with one.
        if(!(flags & kRst)) outbox_.push_back(tcp_packet(peer_ip_, device_ip_, dport, sport, ack, 0, kRst, nullptr, 0));
        return;
    }
    if(flags & kRst) {
        c->reset = true;
        c->state = State::Closed;
        return;
    }
    bool answer = false;
    if(c->state == State::SynSent) {
        if((flags & (kSyn | kAck)) != (kSyn | kAck)) return;
        c->rcv_nxt = seq + 1;
        c->state = State::Established;
        answer = true;
    } else {
        if(data_length) {
            if(seq == c->rcv_nxt) {
                c->received.append(reinterpret_cast<const char*>(data), data_length);
                c->rcv_nxt += uint32_t(data_length);
            }
            answer = true;
        }
        if((flags & kFin) && seq + data_length == c->rcv_nxt && !c->fin_received) {
            c->rcv_nxt++;
            c->fin_received = true;
            answer = true;
        }
    }
    if(!answer) return;
    if(c->fin_received && c->close_on_fin && !c->fin_sent) {
        c->fin_sent = true;
        c->state = State::Closed;
        queue_segment(*c, kFin | kAck);
        c->snd_nxt++;
        return;
    }
    queue_segment(*c, kAck);
}

void TcpPeer::queue_segment(Connection& c, uint8_t flags) {
    outbox_.push_back(
        tcp_packet(peer_ip_, device_ip_, c.local_port, c.remote_port, c.snd_nxt, c.rcv_nxt, flags, nullptr, 0));
}

void TcpPeer::deliver_later(void* arg) {
    auto* self = static_cast<TcpPeer*>(arg);
    self->flush_pending_ = false;
    self->flush();
}

void TcpPeer::flush() {
    if(flush_pending_) {
        sys_untimeout(deliver_later, this);
        flush_pending_ = false;
    }
    while(!outbox_.empty()) {
        std::vector<uint8_t> packet;
        {
            HostHeap host;
            packet = std::move(outbox_.front());
            outbox_.pop_front();
        }
        deliver(std::move(packet));
    }
}

void TcpPeer::deliver(std::vector<uint8_t> packet) {
    struct pbuf* p = pbuf_alloc(PBUF_RAW, u16_t(packet.size()), PBUF_RAM);
    if(p != nullptr) { // else the wire lost it
        pbuf_take(p, packet.data(), u16_t(packet.size()));
        ip4_input(p, &netif_);
    }
    HostHeap host;
    packet = {};
}

void TcpPeer::send_segment(Connection& c, uint8_t flags, const uint8_t* data, size_t length) {
    std::vector<uint8_t> packet;
    {
        HostHeap host;
        packet =
            tcp_packet(peer_ip_, device_ip_, c.local_port, c.remote_port, c.snd_nxt, c.rcv_nxt, flags, data, length);
    }
    c.snd_nxt += uint32_t(length) + ((flags & (kSyn | kFin)) ? 1 : 0);
    deliver(std::move(packet));
}

TcpPeer::Connection* TcpPeer::find(Id id) {
    auto found = connections_.find(id);
    return found == connections_.end() ? nullptr : &found->second;
}

TcpPeer::Id TcpPeer::connect(uint16_t port, bool close_on_fin) {
    LOCK_TCPIP_CORE();
    const Id id = next_id_++;
    Connection* c = nullptr;
    {
        HostHeap host;
        const uint16_t local = next_port_;
        next_port_ = next_port_ >= 60000 ? 20000 : uint16_t(next_port_ + 1);
        auto old = by_port_.find(local);
        if(old != by_port_.end()) connections_.erase(old->second);
        Connection fresh = {};
        fresh.local_port = local;
        fresh.remote_port = port;
        fresh.snd_nxt = 0x10000000u + uint32_t(id) * 0x10000u;
        fresh.state = State::SynSent;
        fresh.close_on_fin = close_on_fin;
        c = &(connections_[id] = fresh);
        by_port_[local] = id;
    }
    send_segment(*c, kSyn, nullptr, 0);
    flush();
    UNLOCK_TCPIP_CORE();
    return id;
}

void TcpPeer::send(Id id, const std::string& bytes) {
    LOCK_TCPIP_CORE();
    for(size_t at = 0; at < bytes.size(); at += kMss) {
        // Looked up again each time: the device's answer may have closed the connection.
        Connection* c = find(id);
        if(c == nullptr || c->state != State::Established || c->fin_sent) break;
        send_segment(*c, kAck | kPsh, reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                     std::min(kMss, bytes.size() - at));
    }
    flush();
    UNLOCK_TCPIP_CORE();
}

void TcpPeer::close(Id id) {
    LOCK_TCPIP_CORE();
    Connection* c = find(id);
    if(c && c->state == State::Established && !c->fin_sent) {
        c->fin_sent = true;
        send_segment(*c, kFin | kAck, nullptr, 0);
        flush();
    }
    UNLOCK_TCPIP_CORE();
}

void TcpPeer::reset(Id id) {
    LOCK_TCPIP_CORE();
    Connection* c = find(id);
    if(c && c->state != State::Closed) {
        c->state = State::Closed;
        {
            // Gone from here: what the device still sends is answered as for any unknown connection.
            HostHeap host;
            by_port_.erase(c->local_port);
        }
        send_segment(*c, kRst | kAck, nullptr, 0);
        flush();
    }
    UNLOCK_TCPIP_CORE();
}

void TcpPeer::close_all() {
    std::vector<Id> open;
    LOCK_TCPIP_CORE();
    {
        HostHeap host;
        for(const auto& [id, c] : connections_) {
            if(c.state == State::Established && !c.fin_sent) open.push_back(id);
        }
    }
    UNLOCK_TCPIP_CORE();
    for(Id id : open) close(id);
    HostHeap host;
    open = {};
}

bool TcpPeer::established(Id id) {
    LOCK_TCPIP_CORE();
    Connection* c = find(id);
    const bool result = c && c->state == State::Established;
    UNLOCK_TCPIP_CORE();
    return result;
}

bool TcpPeer::closed_by_device(Id id) {
    LOCK_TCPIP_CORE();
    Connection* c = find(id);
    const bool result = c && (c->fin_received || c->reset);
    UNLOCK_TCPIP_CORE();
    return result;
}

bool TcpPeer::reset_by_device(Id id) {
    LOCK_TCPIP_CORE();
    Connection* c = find(id);
    const bool result = c && c->reset;
    UNLOCK_TCPIP_CORE();
    return result;
}

void TcpPeer::take(Id id, std::string* into) {
    LOCK_TCPIP_CORE();
    if(Connection* c = find(id)) {
        HostHeap host;
        into->append(c->received);
        c->received.clear();
    }
    UNLOCK_TCPIP_CORE();
}

std::string TcpPeer::take(Id id) {
    std::string out;
    {
        HostHeap host;
        out.reserve(64);
    }
    take(id, &out);
    return out;
}

size_t TcpPeer::open_count() {
    LOCK_TCPIP_CORE();
    size_t count = 0;
    for(const auto& [id, c] : connections_) count += c.state == State::Established && !c.fin_received;
    UNLOCK_TCPIP_CORE();
    return count;
}

size_t TcpPeer::unanswered_count() {
    LOCK_TCPIP_CORE();
    size_t count = 0;
    for(const auto& [id, c] : connections_) count += c.state == State::SynSent;
    UNLOCK_TCPIP_CORE();
    return count;
}

} // namespace sim_test
