// The computer's side of the USB network: the forward option's form, and in real time (host sockets) a
// forwarded loopback port that reaches a listening device port and one that finds none, and parallel clients
// that all get through.

#include <gtest/gtest.h>

#include <sim_test.h>
#include <sim_usb_host.h>
#include <sim_usb_network_peer.h>

#include <usb_network.h>
#include <usb_network_settings.h>

#include <network.h>

#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <teko_hal_version.h>
#include <usb_dcd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(UsbForward, ParsesHostAndDevicePortsAndTheProtocol) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t host, device;
        bool udp;
    };
    const Case cases[] = {
        {"8080:80", true, 8080, 80, false},
        {"65535:1", true, 65535, 1, false},
        {"5353:5353/udp", true, 5353, 5353, true},
        {"2323:23/tcp", true, 2323, 23, false},
        {"0:80", false, 0, 0, false},
        {"8080:65536", false, 0, 0, false},
        {"8080", false, 0, 0, false},
        {":80", false, 0, 0, false},
        {"80:-1", false, 0, 0, false},
        {"8o80:80", false, 0, 0, false},
        {"123456:80", false, 0, 0, false},
        {"53:53/dns", false, 0, 0, false},
        {"53:53/", false, 0, 0, false},
        {"/udp", false, 0, 0, false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimUsbForward f{};
        EXPECT_EQ(sim_slirp_forward_parse(c.text, &f), c.ok);
        if(c.ok) {
            EXPECT_EQ(f.host_port, c.host);
            EXPECT_EQ(f.device_port, c.device);
            EXPECT_EQ(f.udp, c.udp);
        }
    }
}

// Two distinct loopback ports nothing listens on at the moment: fixed ports would collide with other runs.
std::pair<uint16_t, uint16_t> free_loopback_ports() {
    int fds[2];
    uint16_t ports[2];
    for(int i = 0; i < 2; i++) {
        fds[i] = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &length);
        ports[i] = ntohs(address.sin_port);
    }
    close(fds[0]);
    close(fds[1]);
    return {ports[0], ports[1]};
}

// Connects to 127.0.0.1:port and sends `bytes`; true when everything went out and the peer did not close within
// `close_wait_ms` after. The close of a refused connection crosses slirp, the link and the stack in real time, so a
// loaded machine needs a generous wait for it; a connection expected to stay open costs only the short one.
bool push(uint16_t port, size_t bytes, int close_wait_ms) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    std::vector<char> chunk(16384, 'x');
    size_t sent = 0;
    while(ok && sent < bytes) {
        pollfd p{fd, POLLOUT, 0};
        if(poll(&p, 1, 5000) <= 0 || (p.revents & (POLLERR | POLLHUP))) {
            ok = false;
            break;
        }
        ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if(n <= 0) ok = false;
        else sent += size_t(n);
    }
    if(ok) {
        // a refused device connection shows as the host side being closed
        pollfd p{fd, POLLIN, 0};
        char c;
        if(poll(&p, 1, close_wait_ms) > 0 && recv(fd, &c, 1, MSG_DONTWAIT) <= 0) ok = false;
    }
    close(fd);
    return ok;
}

// Runs `client` on a host thread beside a device whose iperf server (5001) is forwarded from `to_iperf` and
// whose 5002 (nobody listens) from `to_nobody`. The stack starts once per process (ctest runs each case alone).
void with_device(const std::function<void(uint16_t to_iperf, uint16_t to_nobody)>& client) {
    teko_log_init();
    teko_thread_init();
    teko_record_init();
    teko_hal_version_init();
    sim_test::Options options;
    options.clock = SimClockModeReal;
    sim_test::run(
        [&] {
            static SimUsbLink link;
            usb_dcd_register(0, link.dcd());
            network_on_system_start();
            teko_thread_start(teko_thread_alloc_service("USBSrv", 4096, usb_srv, nullptr));
            SimUsbHost host(link);
            host.attach(UsbSpeedHigh);
            const auto [to_iperf, to_nobody] = free_loopback_ports();
            SimUsbNetworkPeer peer(host, {{to_iperf, 5001}, {to_nobody, 5002}});
            peer.start();
            for(int i = 0; i < 500 && !peer.forwarding(); i++) vTaskDelay(pdMS_TO_TICKS(10));
            ASSERT_TRUE(peer.forwarding());
            EXPECT_EQ(peer.address(), "10.0.4.21");
            std::atomic<bool> done{false};
            std::thread thread([&] {
                client(to_iperf, to_nobody);
                done = true;
            });
            while(!done) vTaskDelay(pdMS_TO_TICKS(20));
            thread.join();
            peer.stop();
        },
        options);
}

TEST(UsbNetworkPeer, ForwardedPortReachesOnlyAListeningDevicePort) {
    with_device([](uint16_t to_iperf, uint16_t to_nobody) {
        EXPECT_TRUE(push(to_iperf, 4 << 20, 500)) << "4 MiB to the device's iperf server";
        EXPECT_FALSE(push(to_nobody, 1 << 20, 10000)) << "a port nobody listens on";
    });
}

// Connects to 127.0.0.1:port, sends `bytes`, closes its side and waits for the device to close too (the iperf
// server closes when its client does). The waits are generous: they only bound a hang.
bool exchange(uint16_t port, size_t bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    std::vector<char> chunk(16384, 'y');
    for(size_t sent = 0; ok && sent < bytes;) {
        pollfd p{fd, POLLOUT, 0};
        const size_t size = std::min(chunk.size(), bytes - sent);
        ssize_t n = poll(&p, 1, 30000) > 0 ? send(fd, chunk.data(), size, MSG_NOSIGNAL) : -1;
        if(n <= 0) ok = false;
        else sent += size_t(n);
    }
    if(ok) {
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char c;
        ok = poll(&p, 1, 30000) > 0 && recv(fd, &c, 1, 0) == 0;
    }
    close(fd);
    return ok;
}

// Clients that connect together (iperf -P) all get through the forwarded listener and the device's server.
TEST(UsbNetworkPeer, ParallelClientsAllGetThrough) {
    with_device([](uint16_t to_iperf, uint16_t) {
        constexpr int kClients = 6;
        std::atomic<int> through{0};
        std::vector<std::thread> clients;
        for(int i = 0; i < kClients; i++) {
            clients.emplace_back([&] {
                if(exchange(to_iperf, 1 << 20)) through++;
            });
        }
        for(std::thread& client : clients) client.join();
        EXPECT_EQ(through, kClients);
    });
}

} // namespace
