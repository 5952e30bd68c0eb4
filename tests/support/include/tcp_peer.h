#pragma once

// A remote host on an interface of its own of the device's stack that speaks TCP segment by segment: its
// connections live here, not in the device's stack, so it can hold thousands at once and be as slow or as rude
// as an attacker (a flood of connections that say nothing, resets right after the handshake, a request head a
// byte at a time). It acknowledges every segment at once and offers a full window; it never retransmits (the
// interface loses nothing).
//
// Everything runs on firmware threads once the stack's thread is up; calls take the stack's core lock
// themselves. Virtual time moves only while the caller waits (teko_delay_ms).

#include <network.h>

#include <lwip/netif.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace sim_test {

class TcpPeer {
  public:
    /** Adds and raises the interface, named as the system names `id`: the device at `device_address` and
     * the peer at `peer_address`, in one /24. */
    TcpPeer(NetworkNetif id, const char* device_address, const char* peer_address);
    /** Forgets its connections without a word to the device (as a host that went away) and removes the
     * interface. */
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    using Id = int;

    /** Sends a SYN to the device's `port`; the handshake completes by itself. With `close_on_fin` false the
     * connection leaves a FIN of the device unanswered, as a client that never closes its socket. */
    Id connect(uint16_t port, bool close_on_fin = true);
    /** Queues bytes in segments of at most one MSS (an established connection only). */
    void send(Id id, const std::string& bytes);
    /** A FIN after what was sent. */
    void close(Id id);
    /** A RST: the device frees its side at once. */
    void reset(Id id);
    /** A FIN on every connection still open: the attacker goes away. */
    void close_all();

    bool established(Id id);
    /** The device sent a FIN or a RST. */
    bool closed_by_device(Id id);
    bool reset_by_device(Id id);
    /** What the device sent since the last take. */
    std::string take(Id id);
    /** The same, appended to `into` in host memory (so a long collection takes nothing of the firmware heap). */
    void take(Id id, std::string* into);
    /** Connections that got a SYN-ACK and were not closed by either side. */
    size_t open_count();
    /** SYNs sent that never got an answer. */
    size_t unanswered_count();

  private:
    enum class State { SynSent, Established, Closed };
    struct Connection {
        uint16_t local_port;
        uint16_t remote_port;
        uint32_t snd_nxt;
        uint32_t rcv_nxt;
        State state;
        bool fin_received;
        bool fin_sent;
        bool close_on_fin;
        bool reset;
        std::string received;
    };
    struct Segment {
        std::vector<uint8_t> packet;
    };

    static err_t output(struct netif* netif, struct pbuf* p, const ip4_addr_t* address);
    static err_t init(struct netif* netif);
    static void deliver_later(void* arg);

    // With the core lock held.
    void receive(const uint8_t* packet, size_t length);
    void queue_segment(Connection& c, uint8_t flags);
    void send_segment(Connection& c, uint8_t flags, const uint8_t* data, size_t length);
    void deliver(std::vector<uint8_t> packet);
    void flush();
    Connection* find(Id id);

    struct netif netif_ = {};
    uint32_t device_ip_ = 0; // network order
    uint32_t peer_ip_ = 0;
    uint16_t next_port_ = 20000;
    Id next_id_ = 0;
    bool flush_pending_ = false;
    std::map<Id, Connection> connections_;
    std::map<uint16_t, Id> by_port_;
    std::deque<std::vector<uint8_t>> outbox_;
};

} // namespace sim_test
