#include "sim_usb_network_peer.h"

#include "sim_dhcp_client.h"

#include <slirp/libslirp.h>

#include <dlfcn.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

namespace {

constexpr SimDhcpClient::Mac kHostMac = {0x02, 0x48, 0x4F, 0x53, 0x54, 0x01};
constexpr int kDhcpRetryMs = 1000;
constexpr int64_t kStaleMs = 1;

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// libslirp and the glib under it are loaded when the first lease comes, on the peer's thread: linked into the
// program they cost every start (a bare --help too) some 0.3 ms of mapping, relocation and glib's set-up.
struct SlirpLibrary {
    decltype(::slirp_new)* slirp_new = nullptr;
    decltype(::slirp_cleanup)* slirp_cleanup = nullptr;
    decltype(::slirp_add_hostfwd)* slirp_add_hostfwd = nullptr;
    decltype(::slirp_pollfds_fill)* slirp_pollfds_fill = nullptr;
    decltype(::slirp_pollfds_poll)* slirp_pollfds_poll = nullptr;
    decltype(::slirp_handle_timer)* slirp_handle_timer = nullptr;
    decltype(::slirp_input)* slirp_input = nullptr;
};

template <typename Function> bool bind_symbol(void* library, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(dlsym(library, name));
    return function != nullptr;
}

// Null (reported once) when the library or one of its functions is missing: the device then has no network.
const SlirpLibrary* slirp_library() {
    static SlirpLibrary library;
    static const bool loaded = [] {
        // By its run-time name first, so an update of the library is taken; the file found at build time when
        // the loader's path does not reach it.
        void* handle = dlopen(SIM_SLIRP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if(handle == nullptr) handle = dlopen(SIM_SLIRP_PATH, RTLD_NOW | RTLD_LOCAL);
        SlirpLibrary& l = library;
        const bool bound = handle != nullptr && bind_symbol(handle, "slirp_new", l.slirp_new) &&
                           bind_symbol(handle, "slirp_cleanup", l.slirp_cleanup) &&
                           bind_symbol(handle, "slirp_add_hostfwd", l.slirp_add_hostfwd) &&
                           bind_symbol(handle, "slirp_pollfds_fill", l.slirp_pollfds_fill) &&
                           bind_symbol(handle, "slirp_pollfds_poll", l.slirp_pollfds_poll) &&
                           bind_symbol(handle, "slirp_handle_timer", l.slirp_handle_timer) &&
                           bind_symbol(handle, "slirp_input", l.slirp_input);
        if(!bound) std::fprintf(stderr, "usb network peer: cannot load %s: %s\n", SIM_SLIRP_SONAME, dlerror());
        return bound;
    }();
    return loaded ? &library : nullptr;
}

struct Timer {
    SlirpTimerId id;
    void* cb_opaque;
    int64_t expire_ms = -1;
};

} // namespace

bool sim_usb_forward_parse(const std::string& text, SimUsbForward* forward) {
    size_t colon = text.find(':');
    if(colon == std::string::npos) return false;
    auto port = [](const std::string& s, uint16_t* out) {
        if(s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        unsigned long v = std::strtoul(s.c_str(), nullptr, 10);
        if(v == 0 || v > 65535) return false;
        *out = uint16_t(v);
        return true;
    };
    return port(text.substr(0, colon), &forward->host_port) && port(text.substr(colon + 1), &forward->device_port);
}

struct SimUsbNetworkPeer::Impl {
    SimUsbHost& host;
    std::vector<SimUsbForward> forwards;
    SimSntpResponder* responder;
    std::thread thread;
    std::atomic<bool> running{false};
    int notify_fd = -1;
    std::atomic<bool> poked{false}; // one write to notify_fd until the thread has seen it
    // Frames from the device may change what slirp waits for; the thread looks again within kStaleMs instead
    // of being woken for every frame.
    std::atomic<bool> stale{false};
    std::atomic<int64_t> sleeping_until_ms{INT64_MAX}; // the end of the thread's present wait; 0 while awake

    // Everything below is used under `mutex` (slirp is not thread-safe).
    std::recursive_mutex mutex;
    Slirp* slirp = nullptr;
    const SlirpLibrary* api = nullptr; // set once `slirp` is made
    std::list<Timer> timers;
    std::vector<pollfd> fds;
    std::shared_ptr<SimDhcpClient> dhcp;
    int enumeration = 0;
    std::string address;

    Impl(SimUsbHost& h, std::vector<SimUsbForward> f, SimSntpResponder* r)
        : host(h), forwards(std::move(f)), responder(r) {}

    // Wakes the thread; pokes that come before it ran share one wake-up.
    void poke() {
        if(poked.exchange(true)) return;
        uint64_t one = 1;
        if(notify_fd >= 0) (void)!write(notify_fd, &one, sizeof(one));
    }

    // The forwarded listeners take as many waiting connections as the host allows (slirp listens with 1, so
    // parallel clients would wait for their connection attempts to be repeated).
    static int raise_backlog(int fd, int, void*) {
        int listening = 0;
        socklen_t length = sizeof(listening);
        if(getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) listen(fd, SOMAXCONN);
        return -1;
    }

    static ssize_t send_packet(const void* buf, size_t len, void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        self->host.send_frame(static_cast<const uint8_t*>(buf), len);
        return ssize_t(len);
    }
    static void guest_error(const char* msg, void*) { std::fprintf(stderr, "usb network peer: %s\n", msg); }
    static int64_t clock_get_ns(void*) { return now_ns(); }
    static void* timer_new_opaque(SlirpTimerId id, void* cb_opaque, void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        self->timers.push_back(Timer{id, cb_opaque, -1});
        return &self->timers.back();
    }
    static void timer_free(void* timer, void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        self->timers.remove_if([timer](const Timer& t) { return &t == timer; });
    }
    static void timer_mod(void* timer, int64_t expire_ms, void* opaque) {
        static_cast<Timer*>(timer)->expire_ms = expire_ms;
        auto* self = static_cast<Impl*>(opaque);
        if(expire_ms < self->sleeping_until_ms) self->poke();
    }

    // After frames from the device: a wait that would outlast kStaleMs is cut short.
    void frames_arrived() {
        stale = true;
        if(sleeping_until_ms > now_ns() / 1000000 + kStaleMs) poke();
    }
    static void register_poll_fd(int, void*) {}
    // Slirp closes a host socket just after this, also when the device reset the connection, which a plain close
    // turns into an orderly end. A connection that the device never ended on its side (slirp has not shut the
    // socket for writing) and whose output the host has taken is reset, as the computer's own stack would see it:
    // a terminal client waiting on its own input (nc) ends on a reset, not on an end of stream.
    static void unregister_poll_fd(int fd, void*) {
        int type = 0;
        socklen_t length = sizeof(type);
        if(getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return;
        tcp_info info{};
        length = sizeof(info);
        if(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return;
        if(info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_CLOSE_WAIT) return;
        int unsent = 0;
        if(ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent != 0) return;
        const linger reset = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    }
    static void notify(void* opaque) { static_cast<Impl*>(opaque)->poke(); }
    static int add_poll(int fd, int events, void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        short e = 0;
        if(events & SLIRP_POLL_IN) e |= POLLIN;
        if(events & SLIRP_POLL_OUT) e |= POLLOUT;
        if(events & SLIRP_POLL_PRI) e |= POLLPRI;
        self->fds.push_back(pollfd{fd, e, 0});
        return int(self->fds.size() - 1);
    }
    static int get_revents(int index, void* opaque) {
        short r = static_cast<Impl*>(opaque)->fds[size_t(index)].revents;
        int events = 0;
        if(r & POLLIN) events |= SLIRP_POLL_IN;
        if(r & POLLOUT) events |= SLIRP_POLL_OUT;
        if(r & POLLPRI) events |= SLIRP_POLL_PRI;
        if(r & POLLERR) events |= SLIRP_POLL_ERR;
        if(r & POLLHUP) events |= SLIRP_POLL_HUP;
        return events;
    }

    const SlirpCb* callbacks() {
        static SlirpCb cb = [] {
            SlirpCb c{};
            c.send_packet = send_packet;
            c.guest_error = guest_error;
            c.clock_get_ns = clock_get_ns;
            c.timer_free = timer_free;
            c.timer_mod = timer_mod;
            c.register_poll_fd = register_poll_fd;
            c.unregister_poll_fd = unregister_poll_fd;
            c.notify = notify;
            c.timer_new_opaque = timer_new_opaque;
            return c;
        }();
        return &cb;
    }

    void teardown() {
        host.set_frame_handler(nullptr);
        std::lock_guard lock(mutex);
        if(slirp != nullptr) api->slirp_cleanup(slirp);
        slirp = nullptr;
        timers.clear();
        address.clear();
        dhcp.reset();
    }

    // The host's address comes from the device; slirp then plays the computer at that address.
    void start_slirp() {
        auto a = dhcp->address(), m = dhcp->netmask(), s = dhcp->server();
        auto to_in = [](const std::array<uint8_t, 4>& b) {
            in_addr in;
            std::memcpy(&in.s_addr, b.data(), 4);
            return in;
        };
        SlirpConfig config{};
        config.version = 4;
        config.restricted = 1; // nothing but the forwards: the device's traffic stays in this process
        config.in_enabled = true;
        std::array<uint8_t, 4> net;
        for(int i = 0; i < 4; i++) net[i] = uint8_t(a[i] & m[i]);
        config.vnetwork = to_in(net);
        config.vnetmask = to_in(m);
        config.vhost = to_in(a);
        config.vdhcp_start = to_in(s); // unused: slirp's own DHCP server is off
        config.vnameserver = to_in(a);
        config.if_mtu = 1500;
        config.if_mru = 1500;
        config.disable_host_loopback = true;
        config.disable_dns = true;
        config.disable_dhcp = true;
        const SlirpLibrary* library = slirp_library();
        if(library == nullptr) return;
        std::lock_guard lock(mutex);
        api = library;
        slirp = api->slirp_new(&config, callbacks(), this);
        in_addr loopback;
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        for(const SimUsbForward& f : forwards) {
            if(api->slirp_add_hostfwd(slirp, 0, loopback, f.host_port, to_in(s), f.device_port) != 0) {
                std::fprintf(stderr, "usb network peer: cannot forward 127.0.0.1:%u\n", f.host_port);
            }
        }
        uint32_t unused_timeout = 0;
        api->slirp_pollfds_fill(slirp, &unused_timeout, raise_backlog, this);
        char text[16];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        address = text;
        std::fprintf(stderr, "usb network peer: leased %s from %u.%u.%u.%u, forwarding", text, s[0], s[1], s[2], s[3]);
        for(const SimUsbForward& f : forwards) std::fprintf(stderr, " 127.0.0.1:%u->%u", f.host_port, f.device_port);
        std::fprintf(stderr, "\n");
        if(responder != nullptr) {
            responder->set_address(a);
            responder->set_answer_arp(false); // the user-mode stack answers for its own address
        }
        // In device-model context: what slirp answers a frame with goes out together, and the thread looks again
        // soon, since the frame may have changed what slirp waits for.
        host.set_frame_handler([this](const uint8_t* frame, size_t length) {
            std::vector<uint8_t> answer;
            if(responder != nullptr && responder->receive(frame, length, &answer)) {
                if(!answer.empty()) host.send_frame(answer.data(), answer.size());
                return;
            }
            host.hold_frames();
            {
                std::lock_guard lock(mutex);
                if(slirp != nullptr) api->slirp_input(slirp, frame, int(length));
            }
            host.release_frames();
            frames_arrived();
        });
    }

    void lease() {
        dhcp = std::make_shared<SimDhcpClient>(kHostMac);
        std::weak_ptr<SimDhcpClient> weak = dhcp;
        host.set_frame_handler([this, weak](const uint8_t* frame, size_t length) {
            auto client = weak.lock();
            if(!client) return;
            std::vector<uint8_t> answer = client->receive(frame, length);
            if(!answer.empty()) host.send_frame(answer.data(), answer.size());
        });
        std::vector<uint8_t> discover = dhcp->discover();
        host.send_frame(discover.data(), discover.size());
    }

    void run() {
        auto last_discover = std::chrono::steady_clock::now() - std::chrono::hours(1);
        while(running) {
            bool enumerated = host.enumerated();
            int enumerations = host.enumerations();
            if(!enumerated || enumerations != enumeration) {
                if(slirp != nullptr || dhcp) teardown();
                if(enumerated) enumeration = enumerations;
            }
            if(enumerated && slirp == nullptr) {
                auto now = std::chrono::steady_clock::now();
                if(dhcp && dhcp->bound()) {
                    start_slirp();
                } else if(now - last_discover > std::chrono::milliseconds(kDhcpRetryMs)) {
                    last_discover = now;
                    lease();
                }
            }

            uint32_t timeout = 50;
            // While frames keep coming the thread looks every kStaleMs, so that they need no wake-up.
            const bool recent_frames = stale.exchange(false);
            {
                std::lock_guard lock(mutex);
                fds.clear();
                fds.push_back(pollfd{notify_fd, POLLIN, 0});
                if(slirp != nullptr) {
                    api->slirp_pollfds_fill(slirp, &timeout, add_poll, this);
                    int64_t now_ms = now_ns() / 1000000;
                    for(const Timer& t : timers) {
                        if(t.expire_ms < 0) continue;
                        int64_t left = t.expire_ms - now_ms;
                        if(left < 0) left = 0;
                        if(uint64_t(left) < timeout) timeout = uint32_t(left);
                    }
                }
            }
            if(timeout > 50) timeout = 50;
            if(recent_frames && timeout > kStaleMs) timeout = kStaleMs;
            std::vector<pollfd> snapshot;
            {
                std::lock_guard lock(mutex);
                snapshot = fds;
            }
            sleeping_until_ms = now_ns() / 1000000 + timeout;
            int ready = poll(snapshot.data(), snapshot.size(), int(timeout));
            sleeping_until_ms = 0;
            poked = false;
            if(snapshot[0].revents & POLLIN) {
                uint64_t count;
                (void)!read(notify_fd, &count, sizeof(count));
            }
            // What slirp sends for the sockets and timers goes out together.
            host.hold_frames();
            {
                std::lock_guard lock(mutex);
                if(slirp != nullptr) {
                    fds = snapshot;
                    api->slirp_pollfds_poll(slirp, ready < 0, get_revents, this);
                    int64_t now_ms = now_ns() / 1000000;
                    for(Timer& t : timers) {
                        if(t.expire_ms >= 0 && t.expire_ms <= now_ms) {
                            t.expire_ms = -1;
                            api->slirp_handle_timer(slirp, t.id, t.cb_opaque);
                        }
                    }
                }
            }
            host.release_frames();
        }
        teardown();
    }
};

SimUsbNetworkPeer::SimUsbNetworkPeer(SimUsbHost& host, std::vector<SimUsbForward> forwards, SimSntpResponder* responder)
    : impl_(std::make_unique<Impl>(host, std::move(forwards), responder)) {}

SimUsbNetworkPeer::~SimUsbNetworkPeer() {
    stop();
}

void SimUsbNetworkPeer::start() {
    if(impl_->running) return;
    impl_->notify_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl_->poked = false;
    impl_->running = true;
    impl_->thread = std::thread([this] { impl_->run(); });
}

void SimUsbNetworkPeer::stop() {
    if(!impl_->running) return;
    impl_->running = false;
    impl_->poked = false;
    impl_->poke();
    impl_->thread.join();
    close(impl_->notify_fd);
    impl_->notify_fd = -1;
}

bool SimUsbNetworkPeer::forwarding() {
    std::lock_guard lock(impl_->mutex);
    return impl_->slirp != nullptr;
}

std::string SimUsbNetworkPeer::address() {
    std::lock_guard lock(impl_->mutex);
    return impl_->address;
}
