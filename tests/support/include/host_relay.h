/*
 * Bridges the lwIP stack under test to sockets of the host, and resolves names for it. HostRelay
 * accepts on the stack, opens a matching host socket and keeps two byte queues per connection:
 * lwIP callbacks fill the one towards the host, while the relay's task reads the host socket and
 * drains both. Callbacks and task share the pairs under the TCP/IP core lock. NameServer needs no
 * task, as it answers inside its receive callback. Both must be destroyed while the stack still
 * runs, since their destructors take that lock.
 */
#pragma once

// Reaching services of this machine from the device's own TCP/IP stack in a test: a listener on the stack
// relays each connection to a port on the host's 127.0.0.1, and a name server on the stack answers A records
// from a table. Runs on a firmware task of the test (the relay polls the host sockets every 2 ms), so tests
// that use it run in real time (`.clock = SimClockModeReal`).

#include <core_test.h>
#include <sim_test.h>

#include <core/kernel.h>

#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>
#include <lwip/udp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim_test {

class HostRelay {
  public:
    /** Listens on the stack at `address`:`port` for 127.0.0.1:`host_port`. Call on a firmware task. */
    HostRelay(const char* address, uint16_t port, uint16_t host_port) : port_(port), host_port_(host_port) {
        ipaddr_aton(address, &address_);
        listen();
        task_ = spawn("HostRelay", 20, [this] { loop(); });
    }
    ~HostRelay() {
        // The task must have left its loop before the pairs are freed. The wait is done without
        // the core lock, because the loop needs that lock to finish its round.
        stop_ = true;
        while(!stopped_) teko_delay_ms(2);
        LOCK_TCPIP_CORE();
        if(listener_ != nullptr) tcp_close(listener_);
        for(auto& pair : pairs_) close_device(*pair, true);
        UNLOCK_TCPIP_CORE();
        for(auto& pair : pairs_) {
            if(pair->fd >= 0) close(pair->fd);
        }
    }
    HostRelay(const HostRelay&) = delete;
    HostRelay& operator=(const HostRelay&) = delete;

    bool listening() const { return listener_ != nullptr; }
    /** While set nothing listens: a new connection is refused, as when the service behind is down. Call on a
     * firmware task. */
    void refuse(bool refusing) {
        // Only the listener goes away; connections already relayed carry on.
        if(refusing && listener_ != nullptr) {
            LOCK_TCPIP_CORE();
            tcp_close(listener_);
            listener_ = nullptr;
            UNLOCK_TCPIP_CORE();
        } else if(!refusing && listener_ == nullptr) {
            listen();
        }
    }
    /** Breaks every relayed connection at once, as a cut cable would: the host side sees an end without goodbye,
     * the device a reset. Call on a firmware task. */
    void cut() {
        LOCK_TCPIP_CORE();
        for(auto& pair : pairs_) {
            close_device(*pair, true);
            if(pair->fd >= 0) close(pair->fd);
            // The pair stays in the list, but with no socket, no pcb and empty queues pump finds
            // nothing to do for it.
            pair->fd = -1;
            pair->to_host.clear();
            pair->to_device.clear();
        }
        UNLOCK_TCPIP_CORE();
    }
    // Counts connections accepted since the start, including those closed or cut since; one whose
    // host connect failed is not counted.
    size_t connections() const { return accepted_; }

  private:
    // One relayed connection. lwIP holds a raw pointer to it as the callback argument, so it sits
    // behind a unique_ptr, keeps its address when the vector grows, and is freed only with the
    // relay.
    struct Pair {
        HostRelay* relay;
        struct tcp_pcb* pcb;
        int fd;
        std::string to_host, to_device;
        bool device_closed = false, host_closed = false;
    };

    static err_t on_accept(void* arg, struct tcp_pcb* pcb, err_t err) {
        auto* self = static_cast<HostRelay*>(arg);
        if(err != ERR_OK || pcb == nullptr) return ERR_VAL;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(self->host_port_);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if(fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0) {
            if(fd >= 0) close(fd);
            tcp_abort(pcb);
            // lwIP requires ERR_ABRT from a callback that has aborted its own pcb; otherwise it
            // would go on using freed memory.
            return ERR_ABRT;
        }
        auto pair = std::make_unique<Pair>();
        pair->relay = self;
        pair->pcb = pcb;
        pair->fd = fd;
        tcp_arg(pcb, pair.get());
        tcp_recv(pcb, on_recv);
        tcp_err(pcb, on_error);
        self->pairs_.push_back(std::move(pair));
        self->accepted_++;
        return ERR_OK;
    }
    static err_t on_recv(void* arg, struct tcp_pcb* pcb, struct pbuf* p, err_t) {
        auto* pair = static_cast<Pair*>(arg);
        // A null pbuf means the device has finished sending. The pcb stays open here, and pump
        // closes the host socket once to_host is empty.
        if(p == nullptr) {
            pair->device_closed = true;
            return ERR_OK;
        }
        for(struct pbuf* q = p; q != nullptr; q = q->next) {
            pair->to_host.append(static_cast<const char*>(q->payload), q->len);
        }
        // Reopens the receive window at once, so a slow host makes to_host grow and does not hold
        // the device back.
        tcp_recved(pcb, p->tot_len);
        pbuf_free(p);
        return ERR_OK;
    }
    static void on_error(void* arg, err_t) {
        auto* pair = static_cast<Pair*>(arg);
        // lwIP has already freed the pcb when it reports an error, so the pointer must not be used
        // again.
        pair->pcb = nullptr;
        pair->device_closed = true;
    }
    static void close_device(Pair& pair, bool abort) {
        if(pair.pcb == nullptr) return;
        // Callbacks are detached first: tcp_abort would otherwise call on_error, and a closing pcb
        // could still reach a Pair that is gone. If tcp_close lacks memory, the abort frees the
        // pcb anyway.
        tcp_arg(pair.pcb, nullptr);
        tcp_recv(pair.pcb, nullptr);
        tcp_err(pair.pcb, nullptr);
        if(abort || tcp_close(pair.pcb) != ERR_OK) tcp_abort(pair.pcb);
        pair.pcb = nullptr;
    }

    // Moves what it can in both directions without blocking, as the caller holds the core lock.
    // What does not fit stays queued for the next round.
    void pump(Pair& pair) {
        char buf[4096];
        while(pair.fd >= 0 && !pair.host_closed) {
            ssize_t n = recv(pair.fd, buf, sizeof(buf), MSG_DONTWAIT);
            if(n > 0) {
                pair.to_device.append(buf, size_t(n));
                continue;
            }
            // Zero is the host's orderly end; an error other than "nothing to read now" counts as
            // an end too.
            if(n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) pair.host_closed = true;
            break;
        }
        if(pair.pcb != nullptr && !pair.to_device.empty()) {
            size_t room = std::min<size_t>(tcp_sndbuf(pair.pcb), pair.to_device.size());
            // tcp_write takes a 16-bit length. With 100000 bytes queued and 5000 free in the send
            // buffer, 5000 go now and 95000 wait.
            room = std::min<size_t>(room, 0xFFFF);
            // The copy flag is needed because the erase below moves the bytes while lwIP may still
            // have to send them.
            if(room > 0 && tcp_write(pair.pcb, pair.to_device.data(), u16_t(room), TCP_WRITE_FLAG_COPY) == ERR_OK) {
                pair.to_device.erase(0, room);
            }
            tcp_output(pair.pcb);
        }
        if(pair.fd >= 0 && !pair.to_host.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the test process.
            ssize_t n = send(pair.fd, pair.to_host.data(), pair.to_host.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if(n > 0) pair.to_host.erase(0, size_t(n));
        }
        // Each side is closed only after its queue is empty, so the last bytes before an end still
        // arrive.
        if(pair.host_closed && pair.to_device.empty()) close_device(pair, false);
        if(pair.device_closed && pair.to_host.empty() && pair.fd >= 0) {
            close(pair.fd);
            pair.fd = -1;
        }
    }

    void loop() {
        while(!stop_) {
            LOCK_TCPIP_CORE();
            for(auto& pair : pairs_) pump(*pair);
            UNLOCK_TCPIP_CORE();
            // Sleeps with the lock released, so the stack can run between rounds.
            teko_delay_ms(2);
        }
        stopped_ = true;
    }

    void listen() {
        LOCK_TCPIP_CORE();
        struct tcp_pcb* pcb = tcp_new();
        if(pcb != nullptr) {
            // Lets refuse(false) bind the port again while earlier connections on it still linger.
            ip_set_option(pcb, SOF_REUSEADDR);
            if(tcp_bind(pcb, &address_, port_) == ERR_OK) {
                // tcp_listen frees the pcb it is given and returns another, so only listener_ is
                // valid from here.
                listener_ = tcp_listen(pcb);
                tcp_arg(listener_, this);
                tcp_accept(listener_, on_accept);
            } else {
                tcp_abort(pcb);
            }
        }
        UNLOCK_TCPIP_CORE();
    }

    ip_addr_t address_;
    uint16_t port_;
    uint16_t host_port_;
    struct tcp_pcb* listener_ = nullptr;
    std::vector<std::unique_ptr<Pair>> pairs_;
    size_t accepted_ = 0;
    TaskHandle_t task_ = nullptr;
    std::atomic<bool> stop_{false}, stopped_{false};
};

/** A name server on the stack at `address`:53 answering A queries of the names in its table. */
class NameServer {
  public:
    NameServer(const char* address, std::map<std::string, std::string> names) : names_(std::move(names)) {
        LOCK_TCPIP_CORE();
        ip_addr_t ip;
        ipaddr_aton(address, &ip);
        pcb_ = udp_new();
        udp_bind(pcb_, &ip, 53);
        udp_recv(pcb_, on_query, this);
        UNLOCK_TCPIP_CORE();
    }
    ~NameServer() {
        // With the lock held no query is being answered, so the table can be freed afterwards.
        LOCK_TCPIP_CORE();
        udp_remove(pcb_);
        UNLOCK_TCPIP_CORE();
    }
    NameServer(const NameServer&) = delete;
    NameServer& operator=(const NameServer&) = delete;

  private:
    static void on_query(void* arg, struct udp_pcb* pcb, struct pbuf* p, const ip_addr_t* from, u16_t port) {
        auto* self = static_cast<NameServer*>(arg);
        std::string q(p->tot_len, '\0');
        pbuf_copy_partial(p, q.data(), p->tot_len, 0);
        pbuf_free(p);
        if(q.size() < 12) return;
        std::string name;
        size_t at = 12;
        // The name follows the 12-byte header as labels, each after its length. For "broker.test"
        // the position goes 12, 19, 24, where the zero byte ends it; adding 5 gives 29, the end of
        // the question.
        while(at < q.size() && q[at] != 0) {
            size_t n = uint8_t(q[at]);
            if(!name.empty()) name += '.';
            name += q.substr(at + 1, n);
            at += n + 1;
        }
        at += 5; // the end of the name, type and class
        if(at > q.size()) return;
        auto found = self->names_.find(name);
        // The reply starts as a copy of the header and question, which keeps the query's ID for
        // the client to match.
        std::string answer = q.substr(0, at);
        answer[2] = char(0x81);
        // The low four bits are the result code: 3 says the name does not exist, 0 is success.
        answer[3] = char(found == self->names_.end() ? 0x83 : 0x80);
        answer[6] = 0;
        answer[7] = found == self->names_.end() ? 0 : 1;
        if(found != self->names_.end()) {
            in_addr ip;
            inet_aton(found->second.c_str(), &ip);
            // The record's name is a pointer to offset 12, the name in the question; then type A,
            // class IN, 60 seconds to live and 4 bytes of address.
            const char rr[] = {char(0xC0), 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
            answer.append(rr, sizeof(rr));
            // inet_aton already gives network byte order, so the bytes are copied unchanged.
            answer.append(reinterpret_cast<const char*>(&ip.s_addr), 4);
        }
        struct pbuf* out = pbuf_alloc(PBUF_TRANSPORT, u16_t(answer.size()), PBUF_RAM);
        if(out == nullptr) return;
        pbuf_take(out, answer.data(), u16_t(answer.size()));
        udp_sendto(pcb, out, from, port);
        pbuf_free(out);
    }
    std::map<std::string, std::string> names_;
    struct udp_pcb* pcb_ = nullptr;
};

} // namespace sim_test
