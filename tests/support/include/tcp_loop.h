#pragma once

// The device's own TCP/IP stack with looped-back interfaces, and a raw-TCP client of the test on it: whatever
// an interface sends comes back in on it, so a segment for another interface's address arrives on this one.
// Everything here runs on a firmware thread once the stack's thread is up.

#include <network.h>

#include <core/kernel.h>

#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace sim_test {

inline err_t loop_output(struct netif* netif, struct pbuf* p, const ip4_addr_t*) {
    return netif_loop_output(netif, p);
}

inline err_t loop_init(struct netif* netif) {
    netif->output = loop_output;
    netif->mtu = 1500;
    netif->flags = NETIF_FLAG_LINK_UP;
    return ERR_OK;
}

/** Adds and raises a looped-back interface with a /24 address, named as the system names `id`. Core lock held. */
inline void loop_add_interface(struct netif* netif, const char* address, NetworkNetif id) {
    ip4_addr_t ip, mask, gw;
    ip4addr_aton(address, &ip);
    ip4addr_aton("255.255.255.0", &mask);
    ip4_addr_set_zero(&gw);
    netif_add(netif, &ip, &mask, &gw, nullptr, loop_init, tcpip_input);
    network_netif_assign_name(netif, id);
    netif_set_up(netif);
}

/** The user's end: a raw-TCP connection made in the test, everything it receives collected. */
class TcpClient {
  public:
    /** `via` is the interface the client's segments go out on (and so come in on). */
    TcpClient(struct netif* via, const char* address, uint16_t port) {
        LOCK_TCPIP_CORE();
        pcb_ = tcp_new();
        EXPECT_NE(pcb_, nullptr);
        tcp_arg(pcb_, this);
        tcp_bind_netif(pcb_, via);
        tcp_recv(pcb_, on_recv);
        tcp_err(pcb_, on_error);
        ip_addr_t ip;
        ipaddr_aton(address, &ip);
        tcp_connect(pcb_, &ip, port, [](void* arg, struct tcp_pcb*, err_t) {
            static_cast<TcpClient*>(arg)->connected_ = true;
            return err_t(ERR_OK);
        });
        UNLOCK_TCPIP_CORE();
    }
    ~TcpClient() {
        LOCK_TCPIP_CORE();
        if(pcb_) {
            tcp_arg(pcb_, nullptr);
            tcp_recv(pcb_, nullptr);
            tcp_err(pcb_, nullptr);
            if(tcp_close(pcb_) != ERR_OK) tcp_abort(pcb_);
        }
        UNLOCK_TCPIP_CORE();
    }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    /** Sends everything, as fast as the window allows. */
    void send(const std::string& bytes, uint32_t settle_ms = 50) {
        size_t at = 0;
        for(int round = 0; at < bytes.size() && round < 2000 && pcb_; round++) {
            LOCK_TCPIP_CORE();
            if(pcb_) {
                const size_t room = std::min<size_t>(tcp_sndbuf(pcb_), bytes.size() - at);
                if(room && tcp_write(pcb_, bytes.data() + at, u16_t(room), TCP_WRITE_FLAG_COPY) == ERR_OK) at += room;
                tcp_output(pcb_);
            }
            UNLOCK_TCPIP_CORE();
            if(at < bytes.size()) teko_delay_ms(5);
        }
        EXPECT_EQ(at, bytes.size());
        teko_delay_ms(settle_ms);
    }

    /** Sends a few bytes and runs `then` in the same hold of the core lock, before the device sees them. */
    void send_and_then(const std::string& bytes, const std::function<void()>& then) {
        LOCK_TCPIP_CORE();
        EXPECT_EQ(tcp_write(pcb_, bytes.data(), u16_t(bytes.size()), TCP_WRITE_FLAG_COPY), ERR_OK);
        tcp_output(pcb_);
        then();
        UNLOCK_TCPIP_CORE();
    }

    /** Everything received since the last take. */
    std::string take() {
        LOCK_TCPIP_CORE();
        std::string out;
        out.swap(received_);
        UNLOCK_TCPIP_CORE();
        return out;
    }

    // The device sends its next batch once the previous one is acknowledged, and the stack delays its
    // acknowledgements by up to 250 ms.
    std::string exchange(const std::string& bytes, uint32_t settle_ms = 600) {
        take();
        send(bytes, settle_ms);
        return take();
    }

    /** Resets the connection. */
    void abort() {
        LOCK_TCPIP_CORE();
        if(pcb_) {
            tcp_arg(pcb_, nullptr);
            tcp_recv(pcb_, nullptr);
            tcp_err(pcb_, nullptr);
            tcp_abort(pcb_);
            pcb_ = nullptr;
        }
        UNLOCK_TCPIP_CORE();
    }

    bool connected() const { return connected_; }
    bool closed_by_peer() const { return closed_; }
    bool reset() const { return reset_; }

  private:
    static err_t on_recv(void* arg, struct tcp_pcb* pcb, struct pbuf* p, err_t) {
        auto* self = static_cast<TcpClient*>(arg);
        if(p == nullptr) {
            self->closed_ = true;
            return ERR_OK;
        }
        for(struct pbuf* q = p; q; q = q->next) self->received_.append(static_cast<const char*>(q->payload), q->len);
        tcp_recved(pcb, p->tot_len);
        pbuf_free(p);
        return ERR_OK;
    }
    static void on_error(void* arg, err_t err) {
        auto* self = static_cast<TcpClient*>(arg);
        self->pcb_ = nullptr;
        self->reset_ = err == ERR_RST || err == ERR_ABRT;
        self->closed_ = true;
    }

    struct tcp_pcb* pcb_ = nullptr;
    std::string received_;
    bool connected_ = false;
    bool closed_ = false;
    bool reset_ = false;
};

} // namespace sim_test
