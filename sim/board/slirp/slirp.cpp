#include "sim_slirp.h"

#include <slirp/libslirp.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

namespace {

constexpr int64_t kStaleMs = 1;
constexpr uint32_t kTurnMs = 50;

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// libslirp and the glib under it are loaded when a network first comes up, on the caller's thread: linked into
// the program they cost every start (a bare --help too) some 0.3 ms of mapping, relocation and glib's set-up.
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

// Null (reported once) when the library or one of its functions is missing.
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
        if(!bound) std::fprintf(stderr, "network peer: cannot load %s: %s\n", SIM_SLIRP_SONAME, dlerror());
        return bound;
    }();
    return loaded ? &library : nullptr;
}

struct Timer {
    SlirpTimerId id;
    void* cb_opaque;
    int64_t expire_ms = -1;
};

in_addr to_in(const SimSlirpNetwork::Ip& bytes) {
    in_addr in;
    std::memcpy(&in.s_addr, bytes.data(), 4);
    return in;
}

bool port_number(const std::string& s, uint16_t* out) {
    if(s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long v = std::strtoul(s.c_str(), nullptr, 10);
    if(v == 0 || v > 65535) return false;
    *out = uint16_t(v);
    return true;
}

} // namespace

bool sim_slirp_forward_parse(const std::string& text, SimSlirpForward* forward) {
    std::string ports = text;
    bool udp = false;
    const size_t slash = text.find('/');
    if(slash != std::string::npos) {
        const std::string protocol = text.substr(slash + 1);
        if(protocol != "tcp" && protocol != "udp") return false;
        udp = protocol == "udp";
        ports = text.substr(0, slash);
    }
    const size_t colon = ports.find(':');
    if(colon == std::string::npos) return false;
    if(!port_number(ports.substr(0, colon), &forward->host_port) ||
       !port_number(ports.substr(colon + 1), &forward->device_port))
        return false;
    forward->udp = udp;
    return true;
}

std::string sim_slirp_forward_text(const SimSlirpForward& forward) {
    return std::to_string(forward.host_port) + "->" + std::to_string(forward.device_port) + (forward.udp ? "/udp" : "");
}

// The forwards listen only once the device has an address (and again after each new one): a port that is taken is
// found out now instead, and a TCP port stays bound for the whole run, so that nothing else takes it meanwhile. The
// forward's own listener may share it (both allow reuse and this one never listens), a program asking the system
// for a free port never gets it. A UDP socket bound beside the forward's would take datagrams meant for it, so a
// UDP port is only tried.
bool sim_slirp_forward_reserve(const SimSlirpForward& forward, std::string& error) {
    const int fd = socket(AF_INET, (forward.udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if(fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    if(!forward.udp) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(forward.host_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        error = "cannot forward 127.0.0.1:" + std::to_string(forward.host_port) + (forward.udp ? "/udp" : "") + ": " +
                std::strerror(errno);
        ::close(fd);
        return false;
    }
    if(forward.udp) ::close(fd);
    return true;
}

struct SimSlirp::Impl {
    Output output;
    std::function<void()> turn;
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
    uint64_t generation = 0; // counts the stacks opened and closed: a poll is for the stack it was filled for
    SimSlirpNetwork::Ip host{}; // the stack's own address
    bool host_services = false;
    std::vector<SimSlirpForward> forwards;
    uint64_t dropped = 0;

    Impl(Output o, std::function<void()> t) : output(std::move(o)), turn(std::move(t)) {}

    // Wakes the thread; pokes that come before it ran share one wake-up.
    void poke() {
        if(poked.exchange(true)) return;
        uint64_t one = 1;
        if(notify_fd >= 0) (void)!write(notify_fd, &one, sizeof(one));
    }

    void burst_begin() {
        if(output.burst_begin) output.burst_begin();
    }
    void burst_end() {
        if(output.burst_end) output.burst_end();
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
        static_cast<Impl*>(opaque)->output.frame(static_cast<const uint8_t*>(buf), len);
        return ssize_t(len);
    }
    static void guest_error(const char* msg, void*) { std::fprintf(stderr, "network peer: %s\n", msg); }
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

    void close() {
        std::lock_guard lock(mutex);
        if(slirp != nullptr) api->slirp_cleanup(slirp);
        slirp = nullptr;
        generation++;
        timers.clear();
    }

    bool open(const SimSlirpNetwork& network, const std::vector<SimSlirpForward>& forwards) {
        const SlirpLibrary* library = slirp_library();
        if(library == nullptr) return false;
        close();
        SlirpConfig config{};
        config.version = 4;
        // Not restricted, which would drop every UDP datagram from the device, replies to a UDP forward too; input()
        // keeps the device to the stack's own address instead.
        config.restricted = 0;
        config.in_enabled = true;
        config.vnetwork = to_in(network.network);
        config.vnetmask = to_in(network.netmask);
        config.vhost = to_in(network.host);
        config.vdhcp_start = to_in(network.device); // unused: slirp's own DHCP server is off
        config.vnameserver = to_in(network.host);
        config.if_mtu = network.mtu;
        config.if_mru = network.mtu;
        // The host address stands for this machine's loopback: the answers of UDP forwards go back there too.
        config.disable_host_loopback = false;
        config.disable_dns = true;
        config.disable_dhcp = true;
        std::lock_guard lock(mutex);
        api = library;
        host = network.host;
        host_services = network.host_services;
        this->forwards = forwards;
        slirp = api->slirp_new(&config, callbacks(), this);
        generation++;
        in_addr loopback;
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        for(const SimSlirpForward& f : forwards) {
            if(api->slirp_add_hostfwd(slirp, f.udp, loopback, f.host_port, to_in(network.device), f.device_port) != 0) {
                std::fprintf(stderr, "network peer: cannot forward 127.0.0.1:%u%s\n", f.host_port, f.udp ? "/udp" : "");
            }
        }
        uint32_t unused_timeout = 0;
        api->slirp_pollfds_fill(slirp, &unused_timeout, raise_backlog, this);
        poke();
        return true;
    }

    // After frames from the device: a wait that would outlast kStaleMs is cut short.
    void frames_arrived() {
        stale = true;
        if(sleeping_until_ms > now_ns() / 1000000 + kStaleMs) poke();
    }

    // ARP for the stack's address, or IPv4 to it: from anywhere when the device may reach the host's services,
    // else only as the answer of a forward (TCP or UDP from a forwarded port).
    bool passes(const uint8_t* f, size_t n) {
        const uint16_t type = n >= 14 ? uint16_t(f[12] << 8 | f[13]) : 0;
        if(type == 0x0806) return n >= 42 && std::memcmp(f + 38, host.data(), 4) == 0;
        if(type != 0x0800 || n < 34 || (f[14] >> 4) != 4 || std::memcmp(f + 30, host.data(), 4) != 0) return false;
        if(host_services) return true;
        const size_t ihl = size_t(f[14] & 0x0F) * 4;
        const uint8_t protocol = f[23];
        const bool first_fragment = (uint16_t(f[20] << 8 | f[21]) & 0x1FFF) == 0;
        if((protocol != 6 && protocol != 17) || !first_fragment || 14 + ihl + 4 > n) return false;
        const uint16_t port = uint16_t(f[14 + ihl] << 8 | f[14 + ihl + 1]);
        for(const SimSlirpForward& forward : forwards) {
            if(forward.device_port == port && forward.udp == (protocol == 17)) return true;
        }
        return false;
    }

    void input(const uint8_t* frame, size_t length) {
        {
            std::lock_guard lock(mutex);
            if(slirp == nullptr || !passes(frame, length)) {
                dropped++;
                return;
            }
        }
        burst_begin();
        {
            std::lock_guard lock(mutex);
            if(slirp != nullptr) api->slirp_input(slirp, frame, int(length));
        }
        burst_end();
        frames_arrived();
    }

    void run() {
        while(running) {
            if(turn) turn();
            uint32_t timeout = kTurnMs;
            // While frames keep coming the thread looks every kStaleMs, so that they need no wake-up.
            const bool recent_frames = stale.exchange(false);
            std::vector<pollfd> snapshot;
            uint64_t polled = 0;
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
                snapshot = fds;
                polled = generation;
            }
            if(timeout > kTurnMs) timeout = kTurnMs;
            if(recent_frames && timeout > kStaleMs) timeout = kStaleMs;
            sleeping_until_ms = now_ns() / 1000000 + timeout;
            int ready = poll(snapshot.data(), snapshot.size(), int(timeout));
            sleeping_until_ms = 0;
            poked = false;
            if(snapshot[0].revents & POLLIN) {
                uint64_t count;
                (void)!read(notify_fd, &count, sizeof(count));
            }
            // What slirp sends for the sockets and timers goes out together.
            burst_begin();
            {
                std::lock_guard lock(mutex);
                // The stack may have been opened anew meanwhile: its sockets are not those polled.
                if(slirp != nullptr && polled == generation) {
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
            burst_end();
        }
        close();
    }
};

SimSlirp::SimSlirp(Output output, std::function<void()> turn)
    : impl_(std::make_unique<Impl>(std::move(output), std::move(turn))) {}

SimSlirp::~SimSlirp() {
    stop();
    impl_->close();
}

void SimSlirp::start() {
    if(impl_->running) return;
    impl_->notify_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl_->poked = false;
    impl_->running = true;
    impl_->thread = std::thread([this] { impl_->run(); });
}

void SimSlirp::stop() {
    if(!impl_->running) return;
    impl_->running = false;
    impl_->poked = false;
    impl_->poke();
    impl_->thread.join();
    ::close(impl_->notify_fd);
    impl_->notify_fd = -1;
}

bool SimSlirp::open(const SimSlirpNetwork& network, const std::vector<SimSlirpForward>& forwards) {
    return impl_->open(network, forwards);
}

void SimSlirp::close() {
    impl_->close();
}

bool SimSlirp::is_open() {
    std::lock_guard lock(impl_->mutex);
    return impl_->slirp != nullptr;
}

void SimSlirp::input(const uint8_t* frame, size_t length) {
    impl_->input(frame, length);
}

uint64_t SimSlirp::dropped() {
    std::lock_guard lock(impl_->mutex);
    return impl_->dropped;
}
